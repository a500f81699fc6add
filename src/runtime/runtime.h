// What every part of the program shares with the process it runs in: the host, the console,
// standard error and its warnings, the status of the last failed file operation (IoStatus), and
// the two ways in which a run ends early. Neither stop closes or flushes an open file: copies stay
// as far as they were written.
//
// A write that the host takes behind (Host::WritesTaken) has its outcome known only later. The
// runtime notes each such write with what the console held then and, at the check that follows
// it, where the program checked it; before anything is shown or created (SettleWrites) it asks
// the host for the outcome, and a write that failed stops the run as if it had failed at once:
// with its check's runtime error and the console as it stood there. What the program did since
// (reading, converting, gathering console text) leaves no trace.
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
  // Stops the run with runtime error IoStatus when it is not 0, and notes `where` for the writes
  // taken behind since the last check. Inline: it follows every line read and written, and
  // nearly always passes.
  void CheckIo(CodeLocation where) {
    if (IoStatus != 0 || unchecked_write_) [[unlikely]]
      CheckIoSlowly(where);
  }

  // A write that the host took behind, by its number.
  void NoteWriteTaken(uint64_t write);
  // Waits for the writes taken behind; one that failed stops the run where it was checked.
  // Called before anything reaches the console, standard error or a new file.
  void SettleWrites();

  // Writes message as a line and ends the run with exit code 255.
  [[noreturn]] void Fatal(std::string_view message);
  // Writes "Runtime error NNN at SSSS:OOOO." after everything the console wrote and ends the
  // run with exit code `code`. REQUIRES: code < 256.
  [[noreturn]] void RuntimeErrorStop(uint16_t code, CodeLocation where);

 private:
  void CheckIoSlowly(CodeLocation where);

  // A write taken behind: its number, what the console held when it was taken and where it was
  // checked. The host leaves at most kMostWritesBehind undone, so the one that fails is still
  // here, at its number modulo their count.
  struct TakenWrite {
    uint64_t write = 0;
    size_t console_held = 0;
    CodeLocation where{0, 0};
    bool checked = true;
  };

  Host& host_;
  Heap& heap_;  // the host's, asked for once: the table asks for it at every look-up
  Console console_;
  ErrorOutput errors_;
  std::string path_prefix_;
  TakenWrite taken_[kMostWritesBehind];
  bool unchecked_write_ = false;  // a write was taken after the last check
  bool writes_taken_ = false;     // a write was taken after the last settling
};

// What a run sets up before it takes any memory: the national upper-case table, asked of the host
// (InitUpcaseTable), and the heap failure policy of a run (InstallHeapFailurePolicy).
void StartRuntime(Runtime& runtime);

}  // namespace foliweld
