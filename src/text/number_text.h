// Conversions between numbers and decimal text: topic numbers and bias values read from the
// help sources, error numbers in messages, and the numbers written on the console.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/bounded_string.h"

namespace foliweld {

// The decimal digits of v, with "-" in front when v is negative; no blanks. The longest text is
// "-2147483648".
Text LongToText(int32_t v);

struct ParsedInt {
  int16_t value;   // the low 16 bits of the 32-bit result; 0 on any error
  uint16_t error;  // 0 for a valid number, else the position of the fault, counted from 1
};

// Parses a signed decimal or "$" hexadecimal number that must run to the end of s. Leading
// blanks (code 32 only) are skipped.
ParsedInt TextToInt(std::string_view s);

}  // namespace foliweld
