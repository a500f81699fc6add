#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace foliweld::e2e {
namespace {

// The binary itself, started in an empty directory: it ends normally, shows the banner and the
// index message, and leaves nothing behind, not even a directory.
TEST(SmokeTest, EmptyDirectoryEndsAtTheMissingIndex) {
  TempDir dir;
  RunResult result = RunFoliweld(dir.path());
  EXPECT_EQ(0, result.signal);
  EXPECT_EQ(255, result.exit_code);
  EXPECT_EQ(
      "FOLIWELD - Add manual page info to QUIKTIP files for Comvanta\r\n"
      "Based on Brannock's FOLIMARK for Tessalux\r\n"
      "\r\nLoading Identifiers:\r\n"
      "Unable to open COMVIND.TXT\r\n",
      result.console);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the run left something behind";
}

// The options tell and leave the tree as it is; an unknown argument is refused the same way.
TEST(SmokeTest, OptionsAndUnknownArgumentsLeaveTheTreeAlone) {
  const Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"},
                     {"COMV.TXT", "!TOPIC 1 Alpha\r\n"},
                     {"COMV.NEW", "an earlier copy\r\n"}};
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    bool tells;  // writes to standard output, nothing to standard error
  } cases[] = {
      {{"--help"}, 0, true},    {{"-h"}, 0, true},
      {{"--version"}, 0, true}, {{"--help", "--version"}, 0, true},
      {{"x"}, 2, false},        {{"--help", "x"}, 2, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args[0]);
    TempDir dir;
    WriteTree(dir.path(), tree);
    RunOptions options;
    options.args = k.args;
    RunResult result = RunFoliweld(dir.path(), options);
    EXPECT_EQ(k.exit_code, result.exit_code);
    EXPECT_EQ(tree, ReadTree(dir.path()));
    if (k.tells) {
      EXPECT_NE("", result.console);
      EXPECT_EQ("", result.errors);
    } else {
      EXPECT_EQ("", result.console);
      EXPECT_EQ(1, std::count(result.errors.begin(), result.errors.end(), '\n')) << result.errors;
      EXPECT_NE(std::string::npos, result.errors.find("--help"));
    }
  }
  TempDir dir;
  RunOptions version;
  version.args = {"--version"};
  EXPECT_EQ("foliweld 1.0\n", RunFoliweld(dir.path(), version).console);
}

}  // namespace
}  // namespace foliweld::e2e
