/*
 * Gathers output in one block and passes it to the host. Put and WriteCrs fill the block and flush
 * it when it is full and more bytes follow; on a terminal WriteText also flushes after each text.
 * Send empties the block and returns the host's error, which Flush turns into a runtime error
 * stop.
 */
#include "runtime/console.h"

#include <cstring>

#include "runtime/runtime.h"
#include "text/bounded_string.h"
#include "text/dos_line.h"
#include "text/number_text.h"

namespace foliweld {

static constexpr CodeLocation kConsoleWrite{kDriverSegment, 0x0010};
static constexpr std::string_view kEraseToLineEnd = "\x1b[K";

// The block of the process's console, and whether a console holds it.
alignas(64) static char process_block[Console::kBlockSize];
static bool process_block_taken = false;

Console::Console(Runtime& runtime) : runtime_(runtime), buffer_(process_block) {
  if (process_block_taken) {
    own_block_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
    buffer_ = own_block_.get();
  }
  process_block_taken = true;
}

Console::~Console() {
  // Bytes still held are dropped, not sent. A console with its own block leaves the flag alone,
  // since another may hold the static one.
  if (buffer_ == process_block) process_block_taken = false;
}

void Console::WriteText(std::string_view text) {
  if (IsTerminal()) {
    PutShown(text);
    Flush();
  } else {
    Put(text);
  }
}

// Whether a byte would act on a terminal instead of showing there: a control character other
// than the line end's, or DEL.
static bool ActsOnTerminal(char c) {
  // Unsigned, since a byte from 128 up would be negative in a signed char and count as below 32.
  const uint8_t byte = static_cast<uint8_t>(c);
  return (byte < 32 && byte != kCr && byte != kLf) || byte == 127;
}

void Console::PutShown(std::string_view text) {
  char shown[256];
  while (!text.empty()) {
    const size_t n = text.size() < sizeof shown ? text.size() : sizeof shown;
    for (size_t i = 0; i < n; ++i) shown[i] = ActsOnTerminal(text[i]) ? '?' : text[i];
    Put(std::string_view(shown, n));
    text.remove_prefix(n);
  }
}

void Console::WriteNumber(int32_t v, int width) { WriteText(PadLeft(LongToText(v), width, ' ')); }

void Console::WriteCrs(uint32_t n) {
  while (n > 0) {
    if (length_ == kBlockSize) Flush();
    // With 65535 bytes held and n = 3, one CR fills the block and two start the next.
    size_t k = n < kBlockSize - length_ ? n : kBlockSize - length_;
    std::memset(buffer_ + length_, '\r', k);
    length_ += k;
    n -= static_cast<uint32_t>(k);
  }
}

void Console::WriteLineEnd() { WriteText(kLineEnd); }

bool Console::IsTerminal() {
  if (terminal_ < 0) terminal_ = runtime_.host().ConsoleIsTerminal() ? 1 : 0;
  return terminal_ == 1;
}

void Console::AskWhetherItErases() {
  erases_ = IsTerminal() && runtime_.host().TerminalErases() ? 1 : 0;
}

void Console::SendErase() {
  // Put, not WriteText, which would show the escape byte as "?" on a terminal.
  Put(kEraseToLineEnd);
  Flush();
}

void Console::WriteFinalMessage(std::string_view message) {
  WriteText(message);
  EraseToLineEnd();
  WriteLineEnd();
  Flush();
}

void Console::WriteStopReport(std::string_view report) {
  Send();
  if (Erases()) {
    Put(kEraseToLineEnd);
    Send();
  }
  // The block is empty here, so a report shorter than it cannot make Put flush, and a failed write
  // cannot start a second stop.
  Put(report);
  Put(kLineEnd);
  Send();
}

uint16_t Console::WriteAnswer(std::string_view text) {
  uint16_t error = Send();
  if (error != 0) return error;
  return runtime_.host().WriteConsole(text.data(), text.size());
}

void Console::Put(std::string_view bytes) {
  while (!bytes.empty()) {
    if (length_ == kBlockSize) Flush();
    size_t n = bytes.size() < kBlockSize - length_ ? bytes.size() : kBlockSize - length_;
    std::memcpy(buffer_ + length_, bytes.data(), n);
    length_ += n;
    bytes.remove_prefix(n);
  }
}

uint16_t Console::Send() {
  if (silent_) length_ = 0;
  if (length_ == 0) return 0;
  uint16_t error = runtime_.host().WriteConsole(buffer_, length_);
  // Emptied even after a failure, so that the stop report does not send the same bytes again.
  length_ = 0;
  return error;
}

void Console::Flush() {
  uint16_t error = Send();
  if (error != 0) runtime_.RuntimeErrorStop(error, kConsoleWrite);
}

}  // namespace foliweld
