// The console: the run's banner, progress lines, summary and messages on standard output, with
// DOS line ends (CR LF) and the lone CR that returns to the start of the progress line.
//
// On a terminal everything visible reaches it at once. A lone CR changes nothing visible until
// more text follows, so it is held back and sent with the next write (or at the end of the run):
// progress then costs no system call per line. Each progress text is followed by an erase to the
// end of the line, so that a shorter text leaves no tail of a longer one; so is a fatal message,
// which may land on an unfinished progress line.
//
// When standard output is no terminal (a file, a pipe), nobody watches it line by line: the bytes
// are gathered and written in blocks of kBlockSize, and what is left at the end of the run, or
// before it stops early, is written then. The bytes are the same either way.
//
// A write that fails stops the run with a runtime error (6, 101 or 29, as the host answers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace foliweld {

class Runtime;

class Console {
 public:
  // The largest block written at once when standard output is no terminal: a few dozen writes
  // for the console output of a large tree, and small enough to sit on the stack with the rest.
  static constexpr size_t kBlockSize = 16384;

  explicit Console(Runtime& runtime) : runtime_(runtime) {}

  void WriteText(std::string_view text);
  // v right-justified in a field of `width` characters; a longer number is written whole.
  void WriteNumber(int32_t v, int width);
  // Held back until the next write: it runs once for every line that the program reads.
  void WriteCr() {
    if (length_ == sizeof buffer_) Flush();
    buffer_[length_++] = '\r';
  }
  // n lone CRs at once, as n calls of WriteCr.
  void WriteCrs(uint32_t n);
  void WriteLineEnd();
  // Erase to the end of the screen line, on a terminal only.
  void EraseToLineEnd();
  bool IsTerminal();

  // Sends held-back output; a failed write stops the run. Called when the run ends.
  void Flush();
  // Sends held-back output, ignoring a failure: for the last words of a run that is stopping.
  void FlushQuietly();

 private:
  void Put(std::string_view bytes);
  uint16_t Send();

  Runtime& runtime_;
  char buffer_[kBlockSize];
  size_t length_ = 0;
  int terminal_ = -1;  // unknown until first asked
};

}  // namespace foliweld
