/*
 * Writes 32-bit integers as decimal text and parses signed decimal or "$" hexadecimal text into
 * 16-bit values. Parsing gathers digits in an unsigned accumulator, stops at the first fault and
 * applies the sign last. Text that ends too early, or a decimal outside the 32-bit range, reports
 * the position just past the end.
 */
#include "text/number_text.h"

namespace foliweld {

Text LongToText(int32_t v) {
  char digits[10];
  int n = 0;
  // Negating as unsigned gives -2147483648 its magnitude 2147483648 without signed overflow.
  uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  Text result;
  if (v < 0) result.Append('-');
  while (n > 0) result.Append(digits[--n]);
  return result;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

static ParsedInt Error(size_t position) { return ParsedInt{0, static_cast<uint16_t>(position)}; }

ParsedInt TextToInt(std::string_view s) {
  size_t length = s.size();
  size_t i = 0;  // index of the next character; its position is i + 1
  while (i < length && s[i] == ' ') ++i;
  if (i == length) return Error(length + 1);
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
    if (i == length) return Error(length + 1);
  }
  uint32_t accumulator = 0;
  if (s[i] == '$') {
    ++i;
    if (i == length) return Error(length + 1);
    for (; i < length; ++i) {
      int digit = HexDigit(s[i]);
      if (digit < 0) return Error(i + 1);
      if (accumulator & 0xF0000000u) return Error(i + 1);
      accumulator = (accumulator << 4) | static_cast<uint32_t>(digit);
    }
  } else {
    for (; i < length; ++i) {
      if (s[i] < '0' || s[i] > '9') return Error(i + 1);
      // Below this limit the next step reaches at most 268435455 * 10 + 9 = 2684354559, which
      // still fits in 32 bits.
      if (accumulator >= 0x10000000u) return Error(i + 1);
      accumulator = accumulator * 10 + static_cast<uint32_t>(s[i] - '0');
    }
    int64_t signed_value = negative ? -static_cast<int64_t>(accumulator) : accumulator;
    if (signed_value < INT32_MIN || signed_value > INT32_MAX) return Error(length + 1);
  }
  if (negative) accumulator = 0u - accumulator;
  // "70000" passes the range check and comes out as 4464, "$FFFF" as -1.
  return ParsedInt{static_cast<int16_t>(static_cast<uint16_t>(accumulator & 0xFFFFu)), 0};
}

}  // namespace foliweld
