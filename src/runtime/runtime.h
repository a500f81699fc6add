// What every part of the program shares with the process it runs in: the host, the console,
// standard error and its warnings, the status of the last failed file operation (IoStatus), and
// the two ways in which a run ends early. Neither stop closes or flushes an open file: copies stay
// as far as they were written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"
#include "runtime/code_location.h"
#include "runtime/console.h"
#include "runtime/error_output.h"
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
  // started in ("help/"); empty when they are the same.
  void SetPathPrefix(std::string_view prefix) { path_prefix_ = prefix; }
  std::string_view path_prefix() const { return path_prefix_; }
  // Writes "PATH:LINE: warning: " + what + detail on standard error, PATH being path (from the
  // start directory) after the path prefix: the form that editors and build logs read.
  void Warn(std::string_view path, uint32_t line, std::string_view what,
            std::string_view detail = {});

  // What a heap request that cannot be met leads to (see heap_policy.h).
  HeapFailurePolicy heap_policy = HeapFailurePolicy::kStopRun;

  // The error number of the last failed file operation; 0 when none.
  uint16_t IoStatus = 0;
  // Answers IoStatus and resets it to 0.
  uint16_t TakeIoStatus();
  // Stops the run with runtime error IoStatus when it is not 0. Inline: it follows every line
  // read and written, and nearly always passes.
  void CheckIo(CodeLocation where) {
    if (IoStatus != 0) RuntimeErrorStop(IoStatus, where);
  }

  // Writes message as a line and ends the run with exit code 255.
  [[noreturn]] void Fatal(std::string_view message);
  // Writes "Runtime error NNN at SSSS:OOOO." after everything the console wrote and ends the
  // run with exit code `code`. REQUIRES: code < 256.
  [[noreturn]] void RuntimeErrorStop(uint16_t code, CodeLocation where);

 private:
  Host& host_;
  Heap& heap_;  // the host's, asked for once: the table asks for it at every look-up
  Console console_;
  ErrorOutput errors_;
  std::string path_prefix_;
};

// What a run sets up before it takes any memory: the national upper-case table, asked of the host
// (InitUpcaseTable), and the heap failure policy of a run (InstallHeapFailurePolicy).
void StartRuntime(Runtime& runtime);

}  // namespace foliweld
