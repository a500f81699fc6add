#include "convert/line_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace foliweld {
namespace {

// The kinds of lines as the classifier tells them apart, with the lines that come near a kind and
// are not of it: a word spelt wrong at its start, in its middle or at its end, cut short, or
// followed by another character than its blank.
TEST(KindOfLineTest, DirectivesCommentsAndOldMarkers) {
  struct Case {
    std::string line;
    LineKind kind;
  };
  const Case cases[] = {
      {"!BIAS 3", LineKind::kBias},
      {"!bias 3", LineKind::kBias},
      {"!BIAS ", LineKind::kBias},
      {"!BIAZ 3", LineKind::kOther},
      {"!BIAS", LineKind::kOther},
      {"!BIAS\t3", LineKind::kOther},
      {"!INCLUDE A.TXT", LineKind::kInclude},
      {"!Include a.txt", LineKind::kInclude},
      {"!INKLUDE A.TXT", LineKind::kOther},
      {"!INCLUDEA.TXT", LineKind::kOther},
      {"!TOPIC 1 Alpha", LineKind::kTopic},
      {"!tOpIc 1 Alpha", LineKind::kTopic},
      {"!TXPIC 1 Alpha", LineKind::kOther},
      {"!TOPXC 1 Alpha", LineKind::kOther},
      {"!TOPI", LineKind::kOther},
      {"!TOPICS 1 Alpha", LineKind::kOther},
      {"!TOPIC", LineKind::kOther},
      {"!XOPIC 1 Alpha", LineKind::kOther},
      {"?TOPIC 1 Alpha", LineKind::kOther},
      {" !TOPIC 1 Alpha", LineKind::kOther},
      {"!", LineKind::kOther},
      {"", LineKind::kOther},
      {";", LineKind::kComment},
      {";!TOPIC 1 Alpha", LineKind::kComment},
      {";!MANPAGE", LineKind::kOldMarker},
      {";!manPage", LineKind::kOldMarker},
      {";!MANPAGX", LineKind::kComment},
      {";!MANPAG", LineKind::kComment},
      {";!MANPAGE ", LineKind::kComment},
      {" ;!MANPAGE", LineKind::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(KindOfLine(c.line)));
  }
}

}  // namespace
}  // namespace foliweld
