#include "text/case_fold.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_host.h"
#include "text/test_country.h"

namespace foliweld {
namespace {

// The default image of a national character, by the rule the defaults follow: each small letter
// that has a capital in the code page maps to that capital, "é" and the other accented small
// letters to their plain capital letter, and capitals and signs to themselves.
uint8_t DefaultImage(uint8_t c) {
  struct Group {
    uint8_t image;
    std::string_view letters;
  };
  static const Group kGroups[] = {
      {0x9A, "\x81"},             // ü -> Ü
      {0x8E, "\x84"},             // ä -> Ä
      {0x8F, "\x86"},             // å -> Å
      {0x80, "\x87"},             // ç -> Ç
      {0x92, "\x91"},             // æ -> Æ
      {0x99, "\x94"},             // ö -> Ö
      {0xA5, "\xA4"},             // ñ -> Ñ
      {'A', "\x83\x85\xA0"},      // â à á
      {'E', "\x82\x88\x89\x8A"},  // é (not É) ê ë è
      {'I', "\x8B\x8C\x8D\xA1"},  // ï î ì í
      {'O', "\x93\x95\xA2"},      // ô ò ó
      {'U', "\x96\x97\xA3"},      // û ù ú
      {'Y', "\x98"},              // ÿ
  };
  for (const Group& group : kGroups) {
    if (group.letters.find(static_cast<char>(c)) != std::string_view::npos) return group.image;
  }
  return c;
}

struct Images {
  uint8_t image[38];
};

Images ExpectedDefaults() {
  Images defaults;
  for (int k = 0; k < 38; ++k) defaults.image[k] = DefaultImage(static_cast<uint8_t>(0x80 + k));
  return defaults;
}

// The characters the host was asked to map, in order.
std::vector<uint8_t> CountryAsks(const FakeHost& host) {
  std::vector<uint8_t> asked;
  for (const HostEvent& event : host.events()) {
    if (event.kind != HostEvent::kCountryUpcase) continue;
    asked.push_back(static_cast<uint8_t>(event.bytes[0]));
  }
  return asked;
}

// Every test leaves the national table as it found it, so that the other tests of the binary
// fold with the defaults.
class CaseFoldTest : public ::testing::Test {
 protected:
  static void ExpectTable(const uint8_t (&expected)[38]) {
    for (int k = 0; k < 38; ++k) {
      SCOPED_TRACE("character 0x" + ToHex(0x80 + k));
      EXPECT_EQ(expected[k], UpcaseChar(static_cast<uint8_t>(0x80 + k)));
    }
  }
  static std::string ToHex(int c) {
    static const char kDigits[] = "0123456789ABCDEF";
    return std::string{kDigits[(c >> 4) & 15], kDigits[c & 15]};
  }

  const Images expected_defaults_ = ExpectedDefaults();

 private:
  ScopedUpcaseTable table_;
};

TEST_F(CaseFoldTest, TableHoldsTheDefaultsBeforeStartUp) { ExpectTable(expected_defaults_.image); }

TEST_F(CaseFoldTest, DefaultsTableMatches) {
  EXPECT_EQ(0, std::memcmp(kDefaultUpcaseTable, expected_defaults_.image, 38));
}

TEST_F(CaseFoldTest, WithoutACountryMappingTheDefaultsStand) {
  // Start from a spoiled table, so that the defaults have to be put back.
  std::memset(UpcaseTable, '?', sizeof UpcaseTable);
  FakeHost host;
  InitUpcaseTable(host);
  ExpectTable(expected_defaults_.image);
}

TEST_F(CaseFoldTest, ACountryMappingReplacesEveryEntry) {
  // The mapping leaves every character whose default image differs from it unchanged (so "ü"
  // stays "ü"), and moves every character that the defaults leave alone: no entry of the
  // result can then be a default that survived.
  uint8_t mapping[38];
  for (int k = 0; k < 38; ++k) {
    uint8_t c = static_cast<uint8_t>(0x80 + k);
    mapping[k] = expected_defaults_.image[k] != c ? c : static_cast<uint8_t>(0xB0 + k);
  }
  FakeHost host;
  host.SetCountryUpcase(mapping);
  InitUpcaseTable(host);
  ExpectTable(mapping);

  // Asked once per character, in ascending order.
  std::vector<uint8_t> expected_order;
  for (int c = 0x80; c <= 0xA5; ++c) expected_order.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(expected_order, CountryAsks(host));

  // Everything that folds reads the new table.
  EXPECT_EQ(2, CompareNoCase("CAF\x82", "CAFE"));  // "é" now stays "é"
  EXPECT_EQ(1, CompareNoCase("\x9A", "\xCA"));
  EXPECT_EQ("\x81\xB0Z", UpperText("\x81\x80z").View());
  // Both ends of the national range send a text through the second pass.
  EXPECT_EQ("\xB0", UpperText("\x80").View());
  EXPECT_EQ("A\xD5", UpperText("a\xA5").View());

  // A second start-up without a mapping puts the defaults back.
  FakeHost plain;
  InitUpcaseTable(plain);
  ExpectTable(expected_defaults_.image);
}

TEST_F(CaseFoldTest, UpcaseCharOutsideTheNationalRange) {
  struct Case {
    uint8_t c;
    uint8_t expected;
  };
  const Case cases[] = {
      {'z', 'Z'},   {'a', 'A'},   {'m', 'M'},   {'Z', 'Z'},   {'{', '{'},   {'`', '`'},
      {'@', '@'},   {'[', '['},   {'1', '1'},   {0x00, 0x00}, {0x7F, 0x7F}, {0xA6, 0xA6},
      {0xE1, 0xE1}, {0xFF, 0xFF}, {0x81, 0x9A}, {0x82, 0x45}, {0xA4, 0xA5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("character 0x" + ToHex(c.c));
    EXPECT_EQ(c.expected, UpcaseChar(c.c));
  }
}

TEST_F(CaseFoldTest, UpperTextFoldsEveryCharacter) {
  EXPECT_EQ("!TOPIC 12 HELP", UpperText("!topic 12 Help").View());
  EXPECT_EQ("", UpperText("").View());
  EXPECT_EQ("CAFE \x9A\xA5\xA6\xFF", UpperText("caf\x82 \x81\xA4\xA6\xFF").View());
  const std::string full(255, 'q');
  EXPECT_EQ(std::string(255, 'Q'), UpperText(full).View());

  // A text of ASCII characters is folded by the first pass alone; one that holds a character
  // from 0x80 up goes through the national table as well. In both, "a" and "z" fold and their
  // neighbours "`" and "{" do not; national characters fold up to the first and last place.
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"size", "SIZE"},
      {"`az{", "`AZ{"},
      {"`az{\x81", "`AZ{\x9A"},
      {"\x81z\x94", "\x9AZ\x99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(c.expected, UpperText(c.text).View());
  }
}

TEST_F(CaseFoldTest, CompareNoCaseOrdersByUpperCaseImages) {
  struct Case {
    std::string a;
    std::string b;
    int expected;
  };
  const Case cases[] = {
      {"abc", "ABC", 1},   {"ab", "ABC", 0},  // a prefix sorts first
      {"ABC", "ab", 2},                       // and the longer text after it
      {"abd", "ABC", 2},   {"abb", "ABC", 0},
      {"B", "abc", 2},  // the first character decides before the lengths
      {"", "", 1},         {"", "A", 0},
      {"A", "", 2},        {"[", "a", 2},           // "[" 0x5B against the image "A" 0x41
      {"a", "[", 0},       {"Caf\x82", "CAFE", 1},  // "é" folds to "E"
      {"\x82", "\x90", 0},                          // "é" is E (0x45), below "É" (0x90)
      {"\xFF", "z", 2},                             // unsigned: 0xFF is above "Z"
      {"z", "\xFF", 0},    {"\xA6", "\xA7", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.a + "\" vs \"" + c.b + "\"");
    EXPECT_EQ(c.expected, CompareNoCase(c.a, c.b));
  }
}

}  // namespace
}  // namespace foliweld
