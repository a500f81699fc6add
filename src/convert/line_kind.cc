#include "convert/line_kind.h"

namespace foliweld {

// The kind of a line whose first two characters fold to those of directive's word: the
// directive's when the rest of the word follows. Inlined for each directive, so that the word is
// compared as constants.
[[gnu::always_inline]] static inline LineKind KindIfRestOfWord(std::string_view line,
                                                               const Directive& directive) {
  return HoldsFoldedAt(line, 2, directive.word.substr(2)) ? directive.kind : LineKind::kOther;
}

LineKind KindOfDirectiveLine(std::string_view line) {
  if (line.size() < 2) return LineKind::kOther;
  switch (UpcaseChar(static_cast<uint8_t>(line[1]))) {
    case kBiasDirective.word[1]:
      return KindIfRestOfWord(line, kBiasDirective);
    case kIncludeDirective.word[1]:
      return KindIfRestOfWord(line, kIncludeDirective);
    case kTopicDirective.word[1]:
      return KindIfRestOfWord(line, kTopicDirective);
    default:
      return LineKind::kOther;
  }
}

}  // namespace foliweld
