#include "index/index_line.h"

#include <gtest/gtest.h>

#include <string>

namespace foliweld {
namespace {

// Shows control characters so that a failing case tells where they went.
std::string Visible(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 32) {
      out += '<';
      out += std::to_string(static_cast<unsigned char>(c));
      out += '>';
    } else {
      out += c;
    }
  }
  return out;
}

TEST(ParseIndexLineTest, SplitsNameObjectAndPageText) {
  using namespace std::string_literals;  // for lines that hold NUL characters
  const std::string long_name = std::string(78, 'N') + "##" + std::string(10, 'M');
  const std::string hashed_name = "A#" + std::string(88, 'B');
  const std::string long_object = std::string(90, 'O');
  struct Case {
    std::string line;
    std::string name;
    std::string object;
    std::string page;
  };
  const Case cases[] = {
      {"SetSpeed (TLink) 112", "SetSpeed", "TLink", "112"},
      {"SetSpeed 37", "SetSpeed", "", "37"},
      {"Set#Speed (TBuffer)  240  ", "Set Speed", "TBuffer", "240"},
      {"ClearLine method (TLink) 115", "ClearLine", "TLink", "115"},
      {"ClearLine ( TLink ) 115", "ClearLine", "TLink ", "115"},
      {"ClearLine x) (TLink) 6", "ClearLine", "TLink", "6"},
      {"ClearLine (TLink) 6 (TBuffer)", "ClearLine", "TLink", "6 (TBuffer)"},
      {"ClearLine 5 (TBuffer)", "ClearLine", "TBuffer", ""},
      {"ClearLine (TLink", "ClearLine", "", "TLink"},
      {"ClearLine ()", "ClearLine", "", ""},
      {"ClearLine (TLink)", "ClearLine", "TLink", ""},
      {"ClearLine ", "ClearLine", "", ""},
      {"ClearLine", "", "", "ClearLine"},
      {" ClearLine 5", "", "", "ClearLine 5"},
      {"ClearLine\t5", "", "", "ClearLine\t5"},
      {" ", "", "", ""},
      {"", "", "", ""},
      // A name longer than 79 characters keeps its first 79; "#" among them becomes a blank.
      {long_name + " 5", std::string(78, 'N') + " ", "", "5"},
      {hashed_name + " (T) 5", "A " + std::string(77, 'B'), "T", "5"},
      // "#" is a blank at either end of a name too.
      {"#A 5", " A", "", "5"},
      {"A# (T#) 5", "A ", "T#", "5"},
      {"# 5", " ", "", "5"},
      {"Id (   " + long_object + ") 7", "Id", std::string(79, 'O'), "7"},
      // Other control characters are blanks to the trims but never the separator.
      {"Id \t\f(\tTLink\f) \t7\f\t", "Id", "TLink\f", "7"},
      {"ClearLine\t(TLink) 5", "ClearLine\t(TLink)", "", "5"},
      {"Id\f(TLink)\f5", "", "TLink", "5"},
      {"N\0ul (O\0b) \0 5 \0"s, "N\0ul"s, "O\0b"s, "5"},
      // "#" is a blank only in the name; a ")" before any "(" is page text.
      {"Id (T#L) 1#2", "Id", "T#L", "1#2"},
      {"Id a) 5", "Id", "", "a) 5"},
      {"Id (A(B)C) 9", "Id", "A(B", "C) 9"},
      {"Id ())", "Id", "", ")"},
      {"setSPEED (tLINK) Pg 12-14", "setSPEED", "tLINK", "Pg 12-14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line \"" + Visible(c.line) + "\"");
    Text line(c.line);
    // Leftovers of an earlier line, which every call must replace.
    Text page("stale page");
    Name name("stale name");
    Name object("stale object");
    ParseIndexLine(line, page, name, object);
    EXPECT_EQ(Visible(c.name), Visible(name.View()));
    EXPECT_EQ(Visible(c.object), Visible(object.View()));
    EXPECT_EQ(Visible(c.page), Visible(page.View()));
  }
}

// The format's steps, done one by one with the text operations on the line.
void SplitStepByStep(Text& line, Text& pageText, Name& name, Name& objectName) {
  int p = FindText(" ", line);
  AssignText(name, SubText(line, 1, static_cast<int16_t>(p - 1)));
  for (int i = 0; i < name.Length(); ++i) {
    if (name.Data()[i] == '#') name.Data()[i] = ' ';
  }
  DeleteText(line, 1, static_cast<int16_t>(p));
  line = TrimBlanks(line);
  p = FindText("(", line);
  if (p == 0) {
    objectName.Clear();
  } else {
    DeleteText(line, 1, static_cast<int16_t>(p));
    p = FindText(")", line);
    AssignText(objectName, TrimLeading(SubText(line, 1, static_cast<int16_t>(p - 1))));
    DeleteText(line, 1, static_cast<int16_t>(p));
    line = TrimLeading(line);
  }
  AssignText(pageText, line);
}

// The parser gives what the steps give, on generated lines of blanks, controls, "#", parentheses
// and letters, of every length up to 255.
TEST(ParseIndexLineTest, GivesWhatTheStepsOfTheFormatGive) {
  const char kBytes[] = {' ', ' ', '\t', '\0',   '#',    '(',   ')',
                         'a', 'Z', '5',  '\xff', '\x20', '\x21'};
  uint64_t state = 3;
  auto next = [&state](uint32_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % n;
  };
  for (int k = 0; k < 30000; ++k) {
    std::string text(next(5) == 0 ? next(256) : next(40), ' ');
    for (char& c : text) c = kBytes[next(sizeof kBytes)];
    Text line(text);
    Text copy(text);
    Text page, expected_page;
    Name name("stale"), expected_name;
    Name object("stale"), expected_object;
    ParseIndexLine(line, page, name, object);
    SplitStepByStep(copy, expected_page, expected_name, expected_object);
    ASSERT_EQ(expected_name.View(), name.View()) << Visible(text);
    ASSERT_EQ(expected_object.View(), object.View()) << Visible(text);
    ASSERT_EQ(expected_page.View(), page.View()) << Visible(text);
  }
}

}  // namespace
}  // namespace foliweld
