#include "convert/line_kind.h"

namespace foliweld {

LineKind KindOfDirectiveLine(std::string_view line) {
  if (line.size() < 2) return LineKind::kOther;
  const uint8_t second = UpcaseChar(static_cast<uint8_t>(line[1]));
  for (const Directive& directive : kDirectives) {
    if (static_cast<uint8_t>(directive.word[1]) != second) continue;
    // The first two characters are known to match.
    return HoldsFoldedAt(line, 2, directive.word.substr(2)) ? directive.kind : LineKind::kOther;
  }
  return LineKind::kOther;
}

}  // namespace foliweld
