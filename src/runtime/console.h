// The console: everything the program writes to standard output goes through it: the run's
// banner, progress lines, summary and messages, with DOS line ends (CR LF) and the lone CR that
// returns to the start of the progress line; the last words of a run that stops; and the answers
// to "--help" and "--version".
//
// On a terminal everything visible reaches it at once. A lone CR changes nothing visible until
// more text follows, so it is held back and sent with the next write (or at the end of the run):
// progress then costs no system call per line. Each progress text is followed by an erase to the
// end of the line, so that a shorter text leaves no tail of a longer one; so is a fatal message,
// which may land on an unfinished progress line. A terminal that takes no erase (a dumb one, as
// its user says) gets none.
//
// On a terminal, the bytes of a text that would act on it instead of showing (control characters
// other than CR and LF, and DEL: a name can hold an escape that moves the cursor or sets the
// window's title) are shown as "?"; the console's own erase goes out as it is. Into a file or a
// pipe every byte goes as it is.
//
// When standard output is no terminal (a file, a pipe), nobody watches it line by line: the bytes
// are gathered and written in blocks of kBlockSize, which lie in static memory, not on the stack.
// The run tells the console two moments, at each of which it sends what it holds: before the first
// file is touched (what came before, the banner, goes out then, so that a console that cannot be
// written stops the run before a file is read or written) and at the end of the run. The bytes are
// the same either way.
//
// A write that fails stops the run with a runtime error (6, 101 or 29, as the host answers). A
// silent console writes nothing at all, and so cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace foliweld {

class Runtime;

class Console {
 public:
  // The largest block written at once when standard output is no terminal: a few dozen writes
  // for the console output of a large tree.
  static constexpr size_t kBlockSize = 65536;

  // The console takes the process's static block; one made while another console holds it (as
  // tests do) gets a block of its own.
  explicit Console(Runtime& runtime);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void WriteText(std::string_view text);
  // v right-justified in a field of `width` characters; a longer number is written whole.
  void WriteNumber(int32_t v, int width);
  // Held back until the next write: it runs once for every line that the program reads.
  void WriteCr() {
    if (length_ == kBlockSize) Flush();
    buffer_[length_++] = '\r';
  }
  // n lone CRs at once, as n calls of WriteCr.
  void WriteCrs(uint32_t n);
  void WriteLineEnd();
  // Erase to the end of the screen line, on a terminal that takes it only. Inline: it follows
  // every progress text shown.
  void EraseToLineEnd() {
    if (Erases()) SendErase();
  }
  bool IsTerminal();

  // Whether progress lines are shown (they are unless the run is told otherwise): with progress
  // off, every call that shows progress writes nothing, and all other output stays as it is.
  void SetProgressShown(bool shown) { progress_shown_ = shown; }
  bool ProgressShown() const { return progress_shown_; }
  // A silent console sends nothing to standard output, whatever it is given.
  void SetSilent() {
    silent_ = true;
    progress_shown_ = false;
  }

  // The run is about to read or write its first file: what the console holds goes out now.
  void BeforeFirstFile() { Flush(); }
  // The run is complete: what the console holds goes out.
  void AtEndOfRun() { Flush(); }

  // The last line of a run that ends with a message: the message, an erase to the end of the
  // line (on a terminal), the line end, and everything held sent.
  void WriteFinalMessage(std::string_view message);
  // The last words of a run that stops with a runtime error: everything held, then on a terminal
  // an erase to the end of the line (the report may land on an unfinished progress line), then
  // report and a line end; each in a write of its own, and a failure of any ignored, since the
  // run is stopping already.
  void WriteStopReport(std::string_view report);
  // Sends text in one write of its own, after anything held, and answers the host's error number
  // (0 when written) instead of stopping: for an answer that is all a process writes ("--help",
  // "--version"), whose failure becomes its exit code.
  uint16_t WriteAnswer(std::string_view text);

  // Sends held-back output now; a failed write stops the run.
  void Flush();

 private:
  void Put(std::string_view bytes);
  // Whether the console is a terminal that takes the erase to the end of the line: asked for
  // every progress text shown.
  bool Erases() {
    if (erases_ < 0) AskWhetherItErases();
    return erases_ == 1;
  }
  void AskWhetherItErases();
  void SendErase();
  // Put, with the bytes that would act on a terminal shown as "?".
  void PutShown(std::string_view text);
  uint16_t Send();

  Runtime& runtime_;
  std::unique_ptr<char[]> own_block_;  // the block of a console that could not take the static one
  char* buffer_;                       // kBlockSize bytes
  size_t length_ = 0;
  int terminal_ = -1;  // unknown until first asked
  int erases_ = -1;    // whether the terminal takes the erase; unknown until first asked
  bool progress_shown_ = true;
  bool silent_ = false;
};

}  // namespace foliweld
