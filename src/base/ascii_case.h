// The fold of "a" to "z" to "A" to "Z" that every case-blind part of the program starts from: DOS
// names, path expansion, the identifier table's hash and the upper-casing of text, which adds the
// national letters to it. Kept at the bottom so that the host and the text layer share one rule.
#pragma once

#include <cstdint>

namespace foliweld {

inline constexpr uint8_t kCaseDistance = 'a' - 'A';

constexpr bool IsAsciiLower(uint8_t c) { return c >= 'a' && c <= 'z'; }

// c with "a" to "z" upper-cased; every other character unchanged.
constexpr uint8_t UpcaseAscii(uint8_t c) {
  return IsAsciiLower(c) ? static_cast<uint8_t>(c - kCaseDistance) : c;
}
constexpr char UpcaseAscii(char c) {
  return static_cast<char>(UpcaseAscii(static_cast<uint8_t>(c)));
}

static_assert(UpcaseAscii('a') == 'A' && UpcaseAscii('z') == 'Z' && UpcaseAscii('{') == '{' &&
              UpcaseAscii('`') == '`' && UpcaseAscii(uint8_t{0xE1}) == 0xE1);

}  // namespace foliweld
