// What every part of the program shares with the process it runs in: the host, the console,
// standard error and its warnings, the status of the last failed file operation (IoStatus), and
// the two ways in which a run ends early. Neither stop closes or flushes an open file: copies stay
// as far as they were written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "runtime/code_location.h"
#include "runtime/console.h"
#include "runtime/error_output.h"
#include "runtime/file_place.h"
#include "runtime/heap_policy.h"

namespace foliweld {

// The runtime error, and exit code, of a run that cannot have memory it needs: the heap's budget
// is spent, or the system refuses memory.
inline constexpr uint16_t kOutOfMemory = 203;
// The runtime error of a stack too small for the run.
inline constexpr uint16_t kStackOverflow = 202;

class Runtime {
 public:
  explicit Runtime(Host& host) : host_(host), heap_(host.heap()), console_(*this), errors_(host) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Host& host() { return host_; }
  Heap& heap() { return heap_; }
  Console& console() { return console_; }
  ErrorOutput& errors() { return errors_; }

  // How the user names a file of the run: its path from the start directory (as the host gives
  // it) after this prefix, which names the start directory from the directory the process was
  // started in ("help/"); empty when they are the same. A copy's path leads from the copies'
  // directory, which is the start directory unless SetCopyPathPrefix names another ("build/").
  void SetPathPrefix(std::string_view prefix) { path_prefix_ = prefix; }
  void SetCopyPathPrefix(std::string_view prefix) { copy_prefix_ = std::string(prefix); }
  std::string_view path_prefix() const { return path_prefix_; }
  std::string_view copy_path_prefix() const { return copy_prefix_ ? *copy_prefix_ : path_prefix_; }
  std::string_view PrefixOf(bool copy) const { return copy ? copy_path_prefix() : path_prefix_; }
  // The path of a file as the user names it: its prefix, then path.
  std::string ShownPath(std::string_view path, bool copy) const;

  // Writes "PATH:LINE: warning: " + what + detail on standard error (or "foliweld: warning: "
  // for a place that names no file): the form that editors and build logs read.
  void Warn(const FilePlace& place, std::string_view what, std::string_view detail = {});
  // The warnings written so far, whether standard error took them or not.
  uint32_t warnings() const { return warnings_; }

  // What a heap request that cannot be met leads to (see heap_policy.h).
  HeapFailurePolicy heap_policy = HeapFailurePolicy::kStopRun;

  // The error number of the last failed file operation; 0 when none.
  uint16_t IoStatus = 0;
  // Sets IoStatus to error, and notes the file whose operation failed (its path, and whether it
  // is a copy) for the line that a stop at the next check writes on standard error.
  void FailIo(uint16_t error, std::string_view path, bool copy);
  // Answers IoStatus and resets it to 0.
  uint16_t TakeIoStatus();
  // Stops the run with runtime error IoStatus when it is not 0, naming the file that failed.
  // Inline: it follows every line read and written, and nearly always passes.
  void CheckIo(CodeLocation where) {
    if (IoStatus != 0) StopAtFailedFile(where);
  }

  // Writes message as a line, then "PLACE: error: " + message on standard error, and ends the run
  // with exit code 255.
  [[noreturn]] void Fatal(std::string_view message, const FilePlace& place = {});
  // Writes "Runtime error NNN at SSSS:OOOO." after everything the console wrote, then the same
  // text after "PLACE: error: " on standard error, and ends the run with exit code `code`.
  // REQUIRES: code < 256.
  [[noreturn]] void RuntimeErrorStop(uint16_t code, CodeLocation where,
                                     const FilePlace& place = {});

 private:
  [[noreturn]] void StopAtFailedFile(CodeLocation where);
  // Writes "PLACE: KIND: " + what + detail on standard error.
  void WriteErrorLine(const FilePlace& place, std::string_view kind, std::string_view what,
                      std::string_view detail);

  Host& host_;
  Heap& heap_;  // the host's, asked for once: the table asks for it at every look-up
  Console console_;
  ErrorOutput errors_;
  std::string path_prefix_;
  std::optional<std::string> copy_prefix_;
  uint32_t warnings_ = 0;
  std::string failed_path_;  // the file of the failure in IoStatus (see FailIo)
  bool failed_copy_ = false;
};

// What a run sets up before it takes any memory: the national upper-case table, asked of the host
// (InitUpcaseTable), and the heap failure policy of a run (InstallHeapFailurePolicy).
void StartRuntime(Runtime& runtime);

}  // namespace foliweld
