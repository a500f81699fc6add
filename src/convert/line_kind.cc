#include "convert/line_kind.h"

#include <cstring>

namespace foliweld {

// A comparison of known length, which the compiler makes in a few instructions.
template <size_t N>
static bool StartsWith(std::string_view text, const char (&prefix)[N]) {
  return text.size() >= N - 1 && std::memcmp(text.data(), prefix, N - 1) == 0;
}

// The first (at most) 9 characters of a line folded: all that the directive tests look at.
namespace {
struct LineHead {
  explicit LineHead(std::string_view line) : length(line.size() < 9 ? line.size() : 9) {
    for (size_t i = 0; i < length; ++i) {
      chars[i] = static_cast<char>(UpcaseChar(static_cast<uint8_t>(line[i])));
    }
  }
  std::string_view View() const { return std::string_view(chars, length); }
  char chars[9];
  size_t length;
};
}  // namespace

bool IsOldMarker(std::string_view line) { return TextEquals(LineHead(line).View(), ";!MANPAGE"); }

LineKind KindOfDirectiveLine(std::string_view line) {
  LineHead head(line);
  if (StartsWith(head.View(), "!BIAS ")) return LineKind::kBias;
  if (StartsWith(head.View(), "!INCLUDE ")) return LineKind::kInclude;
  if (StartsWith(head.View(), "!TOPIC ")) return LineKind::kTopic;
  return LineKind::kOther;
}

LineContext ContextOf(const ConversionState& state, bool national_dot) {
  return LineContext{!state.PendingBlock.Empty(), state.SearchName.View(), national_dot};
}

}  // namespace foliweld
