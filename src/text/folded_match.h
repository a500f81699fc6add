// Whether a text holds an upper-case word at a given place as the text reads folded, without a
// folded copy of it: how the converter tells a line's kind from its first characters, and how its
// search passes over the lines in which the name looked for does not stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/case_fold.h"

namespace foliweld {

// Whether the characters of text from `at` on, each folded through UpcaseChar, begin with upper,
// which is compared as it stands (a word in upper case). False when text holds fewer than
// upper.size() characters from `at` on.
inline bool HoldsFoldedAt(std::string_view text, size_t at, std::string_view upper) {
  if (at > text.size() || text.size() - at < upper.size()) return false;
  for (size_t i = 0; i < upper.size(); ++i) {
    if (UpcaseChar(static_cast<uint8_t>(text[at + i])) != static_cast<uint8_t>(upper[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace foliweld
