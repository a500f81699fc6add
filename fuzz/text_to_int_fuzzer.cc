// Number texts of any bytes, held against a plain model of the number format: blanks in front, one
// sign, decimal digits or "$" and hexadecimal digits, running to the end of the text; a 32-bit
// result of which the low 16 bits are the value; the position of the first fault otherwise. The
// first bytes, read as a number, must also come back whole through the text of that number.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_check.h"
#include "text/number_text.h"

namespace {

int Digit(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

foliweld::ParsedInt Model(std::string_view s) {
  const uint16_t end = static_cast<uint16_t>(s.size() + 1);
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i == s.size()) return {0, end};
  bool negative = s[i] == '-';
  if (s[i] == '+' || s[i] == '-') ++i;
  if (i == s.size()) return {0, end};
  bool hex = s[i] == '$';
  if (hex && ++i == s.size()) return {0, end};
  uint64_t n = 0;
  for (; i < s.size(); ++i) {
    int d = Digit(s[i], hex);
    if (d < 0) return {0, static_cast<uint16_t>(i + 1)};
    if (hex ? n >= (1u << 28) : n >= 0x10000000u) return {0, static_cast<uint16_t>(i + 1)};
    n = hex ? n * 16 + static_cast<unsigned>(d) : n * 10 + static_cast<unsigned>(d);
  }
  if (!hex && n > (negative ? 2147483648u : 2147483647u)) return {0, end};
  uint32_t result = static_cast<uint32_t>(negative ? 0 - n : n);
  return {static_cast<int16_t>(static_cast<uint16_t>(result)), 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  foliweld::ParsedInt got = foliweld::TextToInt(s);
  foliweld::ParsedInt want = Model(s);
  FUZZ_CHECK(got.error == want.error);
  FUZZ_CHECK(got.value == want.value);

  if (size >= 4) {
    int32_t v;
    std::memcpy(&v, data, sizeof v);
    foliweld::ParsedInt back = foliweld::TextToInt(foliweld::LongToText(v));
    FUZZ_CHECK(back.error == 0);
    FUZZ_CHECK(back.value == static_cast<int16_t>(static_cast<uint16_t>(v)));
  }
  return 0;
}
