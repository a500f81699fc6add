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

}  // namespace
}  // namespace foliweld
