#include "text/file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_host.h"

namespace foliweld {
namespace {

TEST(FileNamePartsTest, SplitsAtTheLastSeparator) {
  struct Case {
    std::string path;
    std::string file_name;
    std::string base_name;
    std::string directory;
  };
  const Case cases[] = {
      {"C:\\DOCS\\HELP.TXT", "HELP.TXT", "HELP", "C:\\DOCS"},
      {"C:\\HELP.TXT", "HELP.TXT", "HELP", "C:\\"},
      {"C:HELP.TXT", "HELP.TXT", "HELP", "C:"},
      {"HELP.TXT", "HELP.TXT", "HELP", ""},
      {"\\HELP.TXT", "HELP.TXT", "HELP", "\\"},
      {"DOCS\\HELP.TXT", "HELP.TXT", "HELP", "DOCS"},
      {"C:\\DOCS\\", "", "", "C:\\DOCS"},
      {"C:\\DOCS.OLD\\HELP", "HELP", "HELP", "C:\\DOCS.OLD"},  // a dot in a directory
      {"C:\\DOCS\\HELP.OLD.TXT", "HELP.OLD.TXT", "HELP", "C:\\DOCS"},
      {"C:\\DOCS\\.TXT", ".TXT", "", "C:\\DOCS"},
      {":HELP", "HELP", "HELP", ":"},
      {"", "", "", ""},
      // "/" is an ordinary character, so the last separator is the "\" after the drive.
      {"C:\\DOCS/HELP.TXT", "DOCS/HELP.TXT", "DOCS/HELP", "C:\\"},
      // A NUL separates too, and DirectoryPart keeps it as it keeps a ":".
      {std::string("C:\\DOCS\0HELP.TXT", 16), "HELP.TXT", "HELP", std::string("C:\\DOCS\0", 8)},
      {"A\\\\B", "B", "B", "A\\"},  // only the last of two backslashes is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    EXPECT_EQ(c.file_name, FileNamePart(c.path).View());
    EXPECT_EQ(c.base_name, BaseNamePart(c.path).View());
    EXPECT_EQ(c.directory, DirectoryPart(c.path).View());
  }
}

TEST(FileNamePartsTest, NamePartIsCutTo64Characters) {
  const std::string seventy(70, 'N');
  EXPECT_EQ(std::string(64, 'N'), FileNamePart("C:\\DOCS\\" + seventy).View());
  EXPECT_EQ(std::string(64, 'N'), BaseNamePart("C:\\DOCS\\" + seventy).View());
  EXPECT_EQ("C:\\DOCS", DirectoryPart("C:\\DOCS\\" + seventy).View());
  // Without any separator the whole path is the name part, cut the same way.
  EXPECT_EQ(std::string(64, 'N'), FileNamePart(seventy).View());

  // The base name is taken from the cut name part: a dot beyond the 64th character is gone.
  const std::string long_name = std::string(66, 'B') + ".TXT";
  EXPECT_EQ(std::string(64, 'B'), BaseNamePart("C:\\" + long_name).View());
  const std::string dot_at_64 = std::string(63, 'B') + ".TXT";
  EXPECT_EQ(std::string(63, 'B'), BaseNamePart("C:\\" + dot_at_64).View());
}

// Current drive C:, whose current directory is DOCS; D: at its root; Q: does not exist.
class ExpandPathTest : public ::testing::Test {
 protected:
  ExpandPathTest() {
    host_.SetCurrentDrive('C');
    host_.SetDirectory('C', "DOCS");
    host_.SetDirectory('D', "");
  }
  FakeHost host_;
};

TEST_F(ExpandPathTest, MakesPathsAbsoluteAndUpperCase) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"HELP.TXT", "C:\\DOCS\\HELP.TXT"},
      {"help.txt", "C:\\DOCS\\HELP.TXT"},
      {"\\HELP.TXT", "C:\\HELP.TXT"},
      {"D:HELP.TXT", "D:\\HELP.TXT"},
      {"d:\\x\\..\\help.txt", "D:\\HELP.TXT"},
      {"..\\HELP.TXT", "C:\\HELP.TXT"},
      {".\\HELP.TXT", "C:\\DOCS\\HELP.TXT"},
      {"SUB\\.\\HELP.TXT", "C:\\DOCS\\SUB\\HELP.TXT"},
      {"\\..\\HELP.TXT", "C:\\HELP.TXT"},
      {".", "C:\\DOCS"},
      {"..", "C:\\"},
      {"C:", "C:\\DOCS\\"},
      {"", "C:\\DOCS\\"},
      {"C:\\DOCS\\\\HELP.TXT", "C:\\DOCS\\\\HELP.TXT"},
      {"HELP/1.TXT", "C:\\DOCS\\HELP/1.TXT"},
      {"SUB...\\HELP.TXT", "C:\\DOCS\\SUB...\\HELP.TXT"},
      {"SUB\\", "C:\\DOCS\\SUB\\"},          // a backslash at the end stays
      {"..\\..\\HELP.TXT", "C:\\HELP.TXT"},  // ".." at the root stays at the root
      {"C:\\A\\B\\..\\..\\X", "C:\\X"},
      {"SUB\\..", "C:\\DOCS"},
      {"D:", "D:\\"},                            // the root of D: adds no directory
      {"caf\x82.txt", "C:\\DOCS\\CAF\x82.TXT"},  // no national folding
      {":HELP", "C:\\DOCS\\:HELP"},              // no drive: the second character is no ":"
      {std::string("HELP.TXT\0IGNORED", 16), "C:\\DOCS\\HELP.TXT"},  // NUL ends the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    EXPECT_EQ(c.expected, ExpandPath(host_, c.path).View());
  }
}

TEST_F(ExpandPathTest, DriveThatDoesNotExistIsTakenAtItsRoot) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"Q:HELP.TXT", "Q:\\HELP.TXT"},
      {"q:help.txt", "Q:\\HELP.TXT"},
      {"Q:", "Q:\\"},
      {"Q:..\\HELP.TXT", "Q:\\HELP.TXT"},
      {"Q:\\SUB\\HELP.TXT", "Q:\\SUB\\HELP.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    EXPECT_EQ(c.expected, ExpandPath(host_, c.path).View());
  }
}

TEST_F(ExpandPathTest, FollowsTheCurrentDrive) {
  host_.SetCurrentDrive('D');
  host_.SetDirectory('D', "WORK\\SUB");
  EXPECT_EQ("D:\\WORK\\SUB\\HELP.TXT", ExpandPath(host_, "help.txt").View());
  EXPECT_EQ("D:\\WORK\\HELP.TXT", ExpandPath(host_, "..\\HELP.TXT").View());
  EXPECT_EQ("C:\\DOCS\\HELP.TXT", ExpandPath(host_, "C:HELP.TXT").View());
}

}  // namespace
}  // namespace foliweld
