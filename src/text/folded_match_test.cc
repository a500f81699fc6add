#include "text/folded_match.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_host.h"
#include "text/test_country.h"

namespace foliweld {
namespace {

TEST(HoldsFoldedAtTest, ComparesTheFoldedCharactersFromTheGivenPlace) {
  struct Case {
    std::string text;
    size_t at;
    std::string upper;
    bool holds;
  };
  const Case cases[] = {
      {"!topic 3 Alpha", 0, "!TOPIC ", true},
      {"!TOPIC 3 Alpha", 2, "OPIC ", true},
      {"!topic", 0, "!TOPIC ", false},  // the text ends inside the word
      {"!TOPIC", 2, "OPIC ", false},
      {"!TOPIX 3", 0, "!TOPIC ", false},  // the last letter differs
      {"Call TLink.setSpeed", 10, ".SETSPEED", true},
      {"Call TLink.setSpeed", 11, ".SETSPEED", false},
      {"Call TLink.setSpeed", 11, "SETSPEED", true},
      {"abc", 3, "", true},  // an empty word stands anywhere in the text
      {"abc", 4, "", false},
      {"", 0, ";", false},
      {"\x81nd", 0, "\x9aND", true},  // a national letter folds through the table
      {"\x9a", 0, "\x81", false},     // upper is not folded
      {"\x82t\x82", 0, "ETE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " at " + std::to_string(c.at) + " for " +
                 testing::PrintToString(c.upper));
    EXPECT_EQ(c.holds, HoldsFoldedAt(c.text, c.at, c.upper));
  }
}

TEST(HoldsFoldedAtTest, FoldsThroughTheCountrysTable) {
  FakeHost host;
  ScopedCountry country(host, {{0x80, '!'}, {0x81, 'U'}});
  EXPECT_TRUE(HoldsFoldedAt("\x80TOPIC 1", 0, "!TOPIC "));
  EXPECT_TRUE(HoldsFoldedAt("\x81nd", 0, "UND"));
  EXPECT_FALSE(HoldsFoldedAt("\x81nd", 0, "\x9aND"));
}

}  // namespace
}  // namespace foliweld
