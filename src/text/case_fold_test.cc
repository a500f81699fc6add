#include "text/case_fold.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/fake_host.h"

namespace foliweld {
namespace {

// The national upper-case images that stand when the system offers no country mapping, for the
// characters 0x80 to 0xA5 in order.
constexpr uint8_t kExpectedDefaults[38] = {
    0x80,  // Ç
    0x9A,  // ü -> Ü
    0x45,  // é -> E (not É)
    0x41,  // â -> A
    0x8E,  // ä -> Ä
    0x41,  // à -> A
    0x8F,  // å -> Å
    0x80,  // ç -> Ç
    0x45,  // ê -> E
    0x45,  // ë -> E
    0x45,  // è -> E
    0x49,  // ï -> I
    0x49,  // î -> I
    0x49,  // ì -> I
    0x8E,  // Ä
    0x8F,  // Å
    0x90,  // É
    0x92,  // æ -> Æ
    0x92,  // Æ
    0x4F,  // ô -> O
    0x99,  // ö -> Ö
    0x4F,  // ò -> O
    0x55,  // û -> U
    0x55,  // ù -> U
    0x59,  // ÿ -> Y
    0x99,  // Ö
    0x9A,  // Ü
    0x9B,  // ¢
    0x9C,  // £
    0x9D,  // ¥
    0x9E,  // ₧
    0x9F,  // ƒ
    0x41,  // á -> A
    0x49,  // í -> I
    0x4F,  // ó -> O
    0x55,  // ú -> U
    0xA5,  // ñ -> Ñ
    0xA5,  // Ñ
};

// A host that records which characters the country mapping was asked for.
class RecordingHost : public FakeHost {
 public:
  bool CountryUpcase(uint8_t c, uint8_t* image) override {
    asked.push_back(c);
    return FakeHost::CountryUpcase(c, image);
  }
  std::vector<uint8_t> asked;
};

// Every test leaves the national table as it found it, so that the other tests of the binary
// fold with the defaults.
class CaseFoldTest : public ::testing::Test {
 protected:
  void SetUp() override { std::memcpy(saved_, UpcaseTable, sizeof saved_); }
  void TearDown() override { std::memcpy(UpcaseTable, saved_, sizeof saved_); }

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

 private:
  uint8_t saved_[38];
};

TEST_F(CaseFoldTest, TableHoldsTheDefaultsBeforeStartUp) { ExpectTable(kExpectedDefaults); }

TEST_F(CaseFoldTest, DefaultsTableMatches) {
  EXPECT_EQ(0, std::memcmp(kDefaultUpcaseTable, kExpectedDefaults, sizeof kExpectedDefaults));
}

TEST_F(CaseFoldTest, WithoutACountryMappingTheDefaultsStand) {
  // Start from a spoiled table, so that the defaults have to be put back.
  std::memset(UpcaseTable, '?', sizeof UpcaseTable);
  RecordingHost host;
  InitUpcaseTable(host);
  ExpectTable(kExpectedDefaults);
}

TEST_F(CaseFoldTest, ACountryMappingReplacesEveryEntry) {
  // The mapping leaves every character whose default image differs from it unchanged (so "ü"
  // stays "ü"), and moves every character that the defaults leave alone: no entry of the
  // result can then be a default that survived.
  uint8_t mapping[38];
  for (int k = 0; k < 38; ++k) {
    uint8_t c = static_cast<uint8_t>(0x80 + k);
    mapping[k] = kExpectedDefaults[k] != c ? c : static_cast<uint8_t>(0xB0 + k);
  }
  RecordingHost host;
  host.SetCountryUpcase(mapping);
  InitUpcaseTable(host);
  ExpectTable(mapping);

  // Asked once per character, in ascending order.
  std::vector<uint8_t> expected_order;
  for (int c = 0x80; c <= 0xA5; ++c) expected_order.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(expected_order, host.asked);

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
  ExpectTable(kExpectedDefaults);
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
