// What a line of text is everywhere in the program: it holds at most kMaxLineLength characters
// (a longer one is cut), and it is written, to a copy or to the console, with the DOS line end.
// A text read from a file ends at its first Ctrl-Z.
#pragma once

#include <cstdint>
#include <string_view>

namespace foliweld {

inline constexpr int kMaxLineLength = 255;

inline constexpr uint8_t kCr = 13;
inline constexpr uint8_t kLf = 10;
inline constexpr uint8_t kCtrlZ = 26;

inline constexpr std::string_view kLineEnd = "\r\n";
static_assert(kLineEnd.size() == 2 && kLineEnd[0] == kCr && kLineEnd[1] == kLf);

}  // namespace foliweld
