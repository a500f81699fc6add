#include "runtime/runtime.h"

#include <charconv>
#include <cstdlib>

#include "text/case_fold.h"

namespace foliweld {

std::string Runtime::ShownPath(std::string_view path, bool copy) const {
  std::string shown(PrefixOf(copy));
  shown += path;
  return shown;
}

void Runtime::FailIo(uint16_t error, std::string_view path, bool copy) {
  IoStatus = error;
  failed_path_ = path;
  failed_copy_ = copy;
}

uint16_t Runtime::TakeIoStatus() {
  uint16_t status = IoStatus;
  IoStatus = 0;
  failed_path_.clear();
  return status;
}

void Runtime::WriteErrorLine(const FilePlace& place, std::string_view kind, std::string_view what,
                             std::string_view detail) {
  if (place.path.empty()) {
    errors_.WriteLine({"foliweld: ", kind, ": ", what, detail});
    return;
  }
  char digits[12] = ":";  // ":" and the most that a 32-bit number takes
  size_t length = 0;
  if (place.line != 0)
    length = std::to_chars(digits + 1, digits + sizeof digits, place.line).ptr - digits;
  errors_.WriteLine({PrefixOf(place.copy), place.path, std::string_view(digits, length), ": ", kind,
                     ": ", what, detail});
}

void Runtime::Warn(const FilePlace& place, std::string_view what, std::string_view detail) {
  // On a terminal the console holds back the lone CR after a progress text: sent now, it lets a
  // warning on the same terminal begin at the start of the line, over the progress text, instead
  // of after it. Elsewhere the console's blocks are left as they are.
  if (console_.IsTerminal()) console_.Flush();
  ++warnings_;
  WriteErrorLine(place, "warning", what, detail);
}

void Runtime::Fatal(std::string_view message, const FilePlace& place) {
  console_.WriteFinalMessage(message);
  WriteErrorLine(place, "error", message, {});
  host_.Exit(255);
  std::abort();  // a host's Exit does not return
}

void Runtime::StopAtFailedFile(CodeLocation where) {
  RuntimeErrorStop(IoStatus, where, FilePlace{failed_path_, failed_copy_, 0});
}

static void PutHex4(char* out, uint16_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i, v >>= 4) out[i] = kDigits[v & 0xF];
}

void Runtime::RuntimeErrorStop(uint16_t code, CodeLocation where, const FilePlace& place) {
  char report[] = "Runtime error 000 at 0000:0000.";
  report[14] = static_cast<char>('0' + code / 100 % 10);
  report[15] = static_cast<char>('0' + code / 10 % 10);
  report[16] = static_cast<char>('0' + code % 10);
  PutHex4(report + 21, where.segment);
  PutHex4(report + 26, where.offset);
  const std::string_view text(report, sizeof report - 1);
  console_.WriteStopReport(text);
  WriteErrorLine(place, "error", text, {});
  host_.Exit(static_cast<uint8_t>(code));
  std::abort();  // a host's Exit does not return
}

void StartRuntime(Runtime& runtime) {
  InitUpcaseTable(runtime.host());
  InstallHeapFailurePolicy(runtime);
}

}  // namespace foliweld
