/*
 * Makes new texts of at most 255 characters from views and searches them, converting between
 * positions counted from 1 and the zero-based ones of string_view; the result's own Assign and
 * Append drop what does not fit.
 */
#include "text/bounded_string.h"

namespace foliweld {

Text JoinText(std::string_view a, std::string_view b) {
  Text result(a);
  result.Append(b);
  return result;
}

Text SubText(std::string_view s, int16_t start, int16_t count) {
  int from = start < 1 ? 1 : start;
  int length = static_cast<int>(s.size());
  if (from > length || count <= 0) return Text();
  // The smaller of count and what is left from the start on: for "HELP.TXT", start 5 and count
  // 255, that is 8 - 5 + 1 = 4.
  int n = count < length - from + 1 ? count : length - from + 1;
  return Text(s.substr(from - 1, n));
}

int FindText(std::string_view sub, std::string_view s) {
  if (sub.empty() || sub.size() > s.size()) return 0;
  size_t pos = s.find(sub);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

bool TextEquals(std::string_view a, std::string_view b) { return a == b; }

Text TrimBlanks(std::string_view s) { return Text(TrimmedView(s)); }

Text TrimLeading(std::string_view s) { return Text(LeadingTrimmedView(s)); }

Text PadLeft(std::string_view s, int width, char padChar) {
  if (static_cast<int>(s.size()) >= width) return Text(s);
  Text result;
  for (int i = static_cast<int>(s.size()); i < width; ++i) result.Append(padChar);
  result.Append(s);
  return result;
}

}  // namespace foliweld
