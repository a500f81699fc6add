#include "runtime/runtime.h"

#include <charconv>
#include <cstdlib>

#include "text/case_fold.h"

namespace foliweld {

uint16_t Runtime::TakeIoStatus() {
  uint16_t status = IoStatus;
  IoStatus = 0;
  return status;
}

void Runtime::Fatal(std::string_view message) {
  console_.WriteFinalMessage(message);
  host_.Exit(255);
  std::abort();  // a host's Exit does not return
}

void Runtime::Warn(std::string_view path, uint32_t line, std::string_view what,
                   std::string_view detail) {
  // On a terminal the console holds back the lone CR after a progress text: sent now, it lets a
  // warning on the same terminal begin at the start of the line, over the progress text, instead
  // of after it. Elsewhere the console's blocks are left as they are.
  if (console_.IsTerminal()) console_.Flush();
  char digits[10];  // the most that a 32-bit number takes
  const char* end = std::to_chars(digits, digits + sizeof digits, line).ptr;
  errors_.WriteLine({path_prefix_, path, ":", std::string_view(digits, end - digits),
                     ": warning: ", what, detail});
}

static void PutHex4(char* out, uint16_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i, v >>= 4) out[i] = kDigits[v & 0xF];
}

void Runtime::RuntimeErrorStop(uint16_t code, CodeLocation where) {
  char report[] = "Runtime error 000 at 0000:0000.";
  report[14] = static_cast<char>('0' + code / 100 % 10);
  report[15] = static_cast<char>('0' + code / 10 % 10);
  report[16] = static_cast<char>('0' + code % 10);
  PutHex4(report + 21, where.segment);
  PutHex4(report + 26, where.offset);
  console_.WriteStopReport(std::string_view(report, sizeof report - 1));
  host_.Exit(static_cast<uint8_t>(code));
  std::abort();  // a host's Exit does not return
}

void StartRuntime(Runtime& runtime) {
  InitUpcaseTable(runtime.host());
  InstallHeapFailurePolicy(runtime);
}

}  // namespace foliweld
