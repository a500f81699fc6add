#include "convert/line_kind.h"

namespace foliweld {

// Whether the characters of line from `from` on begin, folded, with word.
static bool FoldsTo(std::string_view line, size_t from, std::string_view word) {
  if (line.size() < from + word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (UpcaseChar(static_cast<uint8_t>(line[from + i])) != static_cast<uint8_t>(word[i])) {
      return false;
    }
  }
  return true;
}

bool IsOldMarker(std::string_view line) {
  char folded[9];
  size_t n = line.size() < sizeof folded ? line.size() : sizeof folded;
  for (size_t i = 0; i < n; ++i)
    folded[i] = static_cast<char>(UpcaseChar(static_cast<uint8_t>(line[i])));
  return line.size() == n && TextEquals(std::string_view(folded, n), ";!MANPAGE");
}

LineKind KindOfDirectiveLine(std::string_view line) {
  if (line.size() < 2) return LineKind::kOther;
  switch (UpcaseChar(static_cast<uint8_t>(line[1]))) {
    case 'B':
      return FoldsTo(line, 2, "IAS ") ? LineKind::kBias : LineKind::kOther;
    case 'I':
      return FoldsTo(line, 2, "NCLUDE ") ? LineKind::kInclude : LineKind::kOther;
    case 'T':
      return FoldsTo(line, 2, "OPIC ") ? LineKind::kTopic : LineKind::kOther;
    default:
      return LineKind::kOther;
  }
}

}  // namespace foliweld
