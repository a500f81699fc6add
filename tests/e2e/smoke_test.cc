#include <gtest/gtest.h>

#include "e2e_support.h"

namespace foliweld::e2e {
namespace {

TEST(SmokeTest, EmptyDirectoryEndsAtTheMissingIndex) {
  TempDir dir;
  RunResult result = RunFoliweld(dir.path());
  EXPECT_EQ(255, result.exit_code);
  EXPECT_EQ(
      "FOLIWELD - Add manual page info to QUIKTIP files for Comvanta\r\n"
      "Based on Brannock's FOLIMARK for Tessalux\r\n"
      "\r\nLoading Identifiers:\r\n"
      "Unable to open COMVIND.TXT\r\n",
      result.console);
  EXPECT_TRUE(ReadTree(dir.path()).empty());
}

}  // namespace
}  // namespace foliweld::e2e
