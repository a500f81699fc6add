// The program's case folding: "a" to "z" and, through the national upper-case table, the
// characters 0x80 to 0xA5. Help source lines and identifier keys are folded with the same
// table throughout a run.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/ascii_case.h"
#include "text/bounded_string.h"

namespace foliweld {

class Host;

// Entry k is the upper-case image of the character 0x80 + k; it holds the defaults until
// InitUpcaseTable fills it. The program writes it only there; tests change it only within a
// ScopedUpcaseTable (text/test_country.h), which puts back what it found when the scope ends.
extern uint8_t UpcaseTable[38];

// The images that stand when the system offers no country mapping.
extern const uint8_t kDefaultUpcaseTable[38];

// Fills UpcaseTable: the defaults, then the host's country mapping for 0x80 to 0xA5, in
// ascending order, when the host offers one. The host then matches file names by it.
void InitUpcaseTable(Host& host);

// The characters whose upper-case image the country sets, through UpcaseTable.
inline bool IsNationalChar(uint8_t c) { return c >= 0x80 && c <= 0xA5; }

inline uint8_t UpcaseChar(uint8_t c) {
  if (IsAsciiLower(c)) return UpcaseAscii(c);
  if (IsNationalChar(c)) return UpcaseTable[c - 0x80];
  return c;
}

// Whether the national table folds a character to `image`.
bool NationalCharacterFoldsTo(uint8_t image);

// s with every character passed through UpcaseChar.
Text UpperText(std::string_view s);

// 0 when a sorts before b, 1 when they are equal ignoring case, 2 when a sorts after b; both
// sides are folded before the characters are compared.
int CompareNoCase(std::string_view a, std::string_view b);

}  // namespace foliweld
