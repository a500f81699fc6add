// What a line of text is everywhere in the program: it holds at most kMaxLineLength characters
// (a longer one is cut), and it is written, to a copy or to the console, with the DOS line end.
#pragma once

#include <string_view>

namespace foliweld {

inline constexpr int kMaxLineLength = 255;
inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace foliweld
