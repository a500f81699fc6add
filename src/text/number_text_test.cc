#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace foliweld {
namespace {

TEST(LongToTextTest, DecimalWithoutPadding) {
  struct Case {
    int32_t v;
    std::string expected;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {-5, "-5"},
      {10, "10"},
      {100, "100"},
      {65535, "65535"},
      {-32768, "-32768"},
      {2147483647, "2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.expected, LongToText(c.v).View());
  }
}

struct IntCase {
  std::string s;
  int16_t value;
  uint16_t error;
};

TEST(TextToIntTest, ValidNumbers) {
  const IntCase cases[] = {
      {"123", 123, 0},
      {"0", 0, 0},
      {"  -7", -7, 0},
      {"+7", 7, 0},
      {"007", 7, 0},
      {"-0", 0, 0},
      {"32767", 32767, 0},
      {"-32768", -32768, 0},
      {"$1F", 31, 0},
      {"$1f", 31, 0},
      {"$A9", 169, 0},       // "A" and "9" are the ends of their ranges of digits
      {"$aBcD", -21555, 0},  // 0xABCD read as signed 16 bits
      {"-$1", -1, 0},
      {"+$10", 16, 0},
      {"$FFFFFFFF", -1, 0},
      {"$0000000000001", 1, 0},  // leading zeros shift out no set bit
      {"40000", -25536, 0},      // the low 16 bits, read as signed
      {"65537", 1, 0},
      {"-65537", -1, 0},
      {"2147483647", -1, 0},
      {"-2147483648", 0, 0},
      {"0000000000012", 12, 0},  // leading zeros never reach the limit
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE("\"" + c.s + "\"");
    ParsedInt got = TextToInt(c.s);
    EXPECT_EQ(c.value, got.value);
    EXPECT_EQ(c.error, got.error);
  }
}

TEST(TextToIntTest, MalformedNumbersGiveZeroAndThePosition) {
  const IntCase cases[] = {
      {"2147483648", 0, 11},  // out of range only once all digits are read
      {"-2147483649", 0, 12},
      {"3000000000", 0, 10},  // the accumulator is too large before the tenth digit
      {"99999999999", 0, 10},
      {"2684354560", 0, 10},  // the limit itself stops the tenth digit
      {"$100000000", 0, 10},  // the ninth hex digit would shift a set bit out
      {"12 ", 0, 3},          // a trailing blank
      {"12A", 0, 3},
      {"1-2", 0, 2},  // a second sign
      {"--1", 0, 2},
      {"\t5", 0, 1},  // a tab is not skipped
      {"", 0, 1},
      {"   ", 0, 4},
      {"-", 0, 2},
      {"  +", 0, 4},
      {"$", 0, 2},
      {"-$", 0, 3},
      {"$1G", 0, 3},
      // The characters next to the digits' ranges are none.
      {"1/", 0, 2},
      {"1:", 0, 2},
      {"$:", 0, 2},
      {"$@", 0, 2},
      {"$`", 0, 2},
      {"$g", 0, 2},
      {"$-1", 0, 2},
      {"  x", 0, 3},  // positions count the skipped blanks
      {"5$", 0, 2},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE("\"" + c.s + "\"");
    ParsedInt got = TextToInt(c.s);
    EXPECT_EQ(c.value, got.value);
    EXPECT_EQ(c.error, got.error);
  }
}

}  // namespace
}  // namespace foliweld
