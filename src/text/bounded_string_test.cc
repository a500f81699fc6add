/*
 * Checks the text operations at their limits: starts and counts outside the text, empty input, and
 * results at or past the capacity. Most tests run a table of cases whose inputs are std::string,
 * so that zero bytes and over-long values can be given, and compare the result as a view. The
 * capacity tests build texts directly, since cutting happens on construction, assignment and
 * appending alike.
 */
#include "text/bounded_string.h"

#include <gtest/gtest.h>

#include <string>

namespace foliweld {
namespace {

struct SubCase {
  std::string s;
  int16_t start;
  int16_t count;
  std::string expected;
};

TEST(SubTextTest, ClampsStartAndCount) {
  // The start is clamped before the count is applied, so start 0 with count 4 gives four
  // characters and not three. With start 5, count 255 is reduced to the four that remain.
  const SubCase cases[] = {
      {"HELP.TXT", 6, 3, "TXT"},
      {"HELP.TXT", 0, 4, "HELP"},  // start 0 counts as 1, the count stays 4
      {"HELP.TXT", -300, 2, "HE"},
      {"HELP.TXT", 5, 255, ".TXT"},
      {"HELP.TXT", 1, 32767, "HELP.TXT"},
      {"HELP.TXT", 8, 1, "T"},
      {"HELP.TXT", 9, 1, ""},  // start beyond the length
      {"HELP.TXT", 32767, 1, ""},
      {"HELP.TXT", 1, -1, ""},
      {"HELP.TXT", 1, 0, ""},
      {"", 1, 5, ""},
  };
  for (const SubCase& c : cases) {
    SCOPED_TRACE(c.s + " start " + std::to_string(c.start) + " count " + std::to_string(c.count));
    EXPECT_EQ(c.expected, SubText(c.s, c.start, c.count).View());
  }
}

TEST(FindTextTest, LeftmostExactOccurrence) {
  struct Case {
    std::string sub;
    std::string s;
    int expected;
  };
  // Results count from 1, which leaves 0 free to mean not found. An empty sub also gives 0,
  // although string_view::find would report a match at the beginning.
  const Case cases[] = {
      {".", "HELP.TXT", 5},
      {"T", "HELP.TXT", 6},  // leftmost of three
      {"HELP.TXT", "HELP.TXT", 1},
      {"TXT", "HELP.TXT", 6},
      {"", "HELP", 0},
      {"HELPS", "HELP", 0},  // longer than the text searched
      {"help", "HELP", 0},   // letter case counts
      {"X", "HELP", 0},
      {"\x82", "CAF\x82", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.sub + "\" in \"" + c.s + "\"");
    EXPECT_EQ(c.expected, FindText(c.sub, c.s));
  }
}

TEST(FindTextTest, PositionAtTheEndOfAFullText) {
  // The match is at the last position a full text has, 255, which still fits a byte but not a
  // signed one.
  std::string s(254, 'a');
  s += 'b';
  EXPECT_EQ(255, FindText("b", s));
}

TEST(DeleteTextTest, RemovesInPlaceOrLeavesAlone) {
  struct Case {
    std::string s;
    int16_t start;
    int16_t count;
    std::string expected;
  };
  // A count past the end is reduced to the rest: "HELP" from 3 with 255 removes two characters and
  // leaves length 2. A start outside the text changes nothing, unlike in SubText, where a start
  // below 1 counts as 1.
  const Case cases[] = {
      {"HELP.TXT", 5, 4, "HELP"}, {"HELP.TXT", 1, 5, "TXT"}, {"HELP.TXT", 3, 2, "HE.TXT"},
      {"HELP", 3, 255, "HE"},    // a count past the end removes the rest
      {"HELP", 2, 32767, "H"},   // counts above 255 count as 255
      {"HELP", 0, 1, "HELP"},    // start 0
      {"HELP", -1, 1, "HELP"},   // negative start
      {"HELP", 1, 0, "HELP"},    // count 0
      {"HELP", 1, -3, "HELP"},   // negative count
      {"HELP", 9, 1, "HELP"},    // start beyond the length
      {"HELP", 5, 1, "HELP"},    // start just past the end
      {"HELP", 4, 1, "HEL"},     // the last character
      {"HELP", 256, 1, "HELP"},  // start above 255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s + " start " + std::to_string(c.start) + " count " + std::to_string(c.count));
    Text s(c.s);
    DeleteText(s, c.start, c.count);
    EXPECT_EQ(c.expected, s.View());
  }
}

TEST(DeleteTextTest, WorksOnANameAndAFullText) {
  Name name("C:\\DOCS\\HELP.TXT");
  // The path part "C:\DOCS\" is exactly 8 characters long.
  DeleteText(name, 1, 8);
  EXPECT_EQ("HELP.TXT", name.View());

  std::string full(250, 'x');
  full.append("HELP!");
  Text text(full);
  // The text is full at 255. Removing 251 to 254 moves the single last character down, and the
  // length becomes 251.
  DeleteText(text, 251, 4);
  EXPECT_EQ(std::string(250, 'x') + "!", text.View());
}

TEST(JoinTextTest, CapsAt255) {
  const std::string a(200, 'a');
  std::string b(50, 'b');
  b += std::string(50, 'c');
  Text joined = JoinText(a, b);
  ASSERT_EQ(255, joined.Length());
  // After 200 characters there is room for 55: all 50 of 'b' and the first 5 of 'c'.
  EXPECT_EQ(a + std::string(50, 'b') + "ccccc", joined.View());

  EXPECT_EQ("HELP.TXT", JoinText("HELP", ".TXT").View());
  EXPECT_EQ(std::string(100, 'a') + std::string(100, 'b'),
            JoinText(std::string(100, 'a'), std::string(100, 'b')).View());
  EXPECT_EQ("HELP", JoinText("", "HELP").View());
  EXPECT_EQ("HELP", JoinText("HELP", "").View());
  // A first text that fills the result leaves no room for the second.
  EXPECT_EQ(std::string(255, 'a'), JoinText(std::string(255, 'a'), "b").View());
}

TEST(JoinTextTest, ChainCapsEachStepThenTheDestination) {
  // (250 + 10) is cut to 255 before the third text is joined, so none of it survives.
  Text step = JoinText(JoinText(std::string(250, 'a'), std::string(10, 'b')), "ccc");
  EXPECT_EQ(std::string(250, 'a') + "bbbbb", step.View());
  Name name;
  AssignText(name, step);
  // The step holds 255 characters and is cut a second time, to the 79 of a Name.
  EXPECT_EQ(std::string(79, 'a'), name.View());
}

TEST(CapacityTest, AssigningCutsSilently) {
  const std::string hundred = std::string(70, 'n') + std::string(30, 'z');
  Name name;
  AssignText(name, hundred);
  EXPECT_EQ(79, name.Length());
  EXPECT_EQ(hundred.substr(0, 79), name.View());

  // Conversions between capacities cut the same way, in both directions.
  Text text(hundred);
  Name from_text = text;
  EXPECT_EQ(hundred.substr(0, 79), from_text.View());
  // Back in a larger text the value still has 79 characters; what the smaller one cut is gone.
  Text back = from_text;
  EXPECT_EQ(hundred.substr(0, 79), back.View());

  Text long_text(std::string(300, 'q'));
  EXPECT_EQ(255, long_text.Length());

  Name exact(std::string(79, 'e'));
  EXPECT_EQ(79, exact.Length());
  // Both forms of Append must leave a full text alone: the view form finds a room of 0, the
  // character form checks the length.
  exact.Append("more");
  exact.Append('!');
  EXPECT_EQ(std::string(79, 'e'), exact.View());

  Name small("HELP");
  small.Append(std::string(100, '.'));
  // 4 + 75 = 79: an append that fits in part keeps the part that fits.
  EXPECT_EQ("HELP" + std::string(75, '.'), small.View());
}

TEST(CapacityTest, CharactersAboveTheSignedRangeCompareUnsigned) {
  Text s("A\xFF");
  // At returns an unsigned code. Read as a signed char, this character would be -1 and sort below
  // 'A'.
  EXPECT_EQ(0xFF, s.At(2));
  EXPECT_EQ('A', s.At(1));
}

TEST(TextEqualsTest, LengthAndEveryCharacter) {
  struct Case {
    std::string a;
    std::string b;
    bool expected;
  };
  // The comparison is exact and folds neither case nor national letters. The last pair is built
  // with explicit lengths, because a plain literal would end at its zero byte and both would look
  // equal.
  const Case cases[] = {
      {"!BIAS ", "!BIAS", false},  // lengths differ
      {"!BIAS", "!BIAS", true},
      {"help", "HELP", false},  // letter case counts
      {"", "", true},
      {"\x82", "E", false},
      {std::string("A\0B", 3), std::string("A\0C", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.a + "\" vs \"" + c.b + "\"");
    EXPECT_EQ(c.expected, TextEquals(c.a, c.b));
  }
}

TEST(TrimTest, BlanksAndControlCharactersAtTheEnds) {
  struct Case {
    std::string s;
    std::string both;     // TrimBlanks
    std::string leading;  // TrimLeading
  };
  // Codes up to 32 are removed, zero bytes included, and those above stay, so 0x7F, 0xA0 and 0xFF
  // must be compared as unsigned. Blanks inside the text are kept, as in "HE LP".
  const Case cases[] = {
      {"\tHELP \r", "HELP", "HELP \r"},
      {"   ", "", ""},
      {"", "", ""},
      {"HELP\xFF", "HELP\xFF", "HELP\xFF"},  // 0xFF is above 32
      {"\x7F HELP", "\x7F HELP", "\x7F HELP"},
      {"\xA0HELP", "\xA0HELP", "\xA0HELP"},
      {"  HELP  ", "HELP", "HELP  "},
      {std::string("\0\x01\x1F HE LP\n\x1A", 11), "HE LP", "HE LP\n\x1A"},
      {"!", "!", "!"},  // code 33 stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.s + "\"");
    EXPECT_EQ(c.both, TrimBlanks(c.s).View());
    EXPECT_EQ(c.leading, TrimLeading(c.s).View());
  }
}

TEST(PadLeftTest, RightJustifiesWithoutCutting) {
  struct Case {
    std::string s;
    int width;
    char pad;
    std::string expected;
  };
  // The width is a minimum: at or above it the text comes back whole. In the last case 254 zeros
  // and one digit fill the capacity exactly.
  const Case cases[] = {
      {"HELP.TXT", 12, ' ', "    HELP.TXT"},
      {"CONTENTS.TXT", 12, ' ', "CONTENTS.TXT"},    // length equals the width
      {"APPENDIX1.TXT", 12, ' ', "APPENDIX1.TXT"},  // longer: never cut
      {"", 3, '*', "***"},
      {"HELP", 0, ' ', "HELP"},
      {"", 0, ' ', ""},
      {"7", 255, '0', std::string(254, '0') + "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.s + "\" width " + std::to_string(c.width));
    EXPECT_EQ(c.expected, PadLeft(c.s, c.width, c.pad).View());
  }
}

}  // namespace
}  // namespace foliweld
