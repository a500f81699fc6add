#include "host/dos_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace foliweld {
namespace {

// The components of paths applied one after another, joined by "\"; "no place" when Add refuses.
std::string Components(std::initializer_list<std::string_view> paths) {
  DosComponents parts;
  for (std::string_view path : paths) {
    if (!parts.Add(path)) return "no place";
  }
  std::string joined;
  for (size_t i = 0; i < parts.count(); ++i) joined += (i == 0 ? "" : "\\") + std::string(parts[i]);
  return joined;
}

TEST(DosNameTest, TheDriveAndTheRootAreTakenOffAndTheNameEndsAtANul) {
  struct Case {
    std::string name;
    char drive;
    bool rooted;
    std::string path;
  };
  const Case cases[] = {
      {"c:\\DOCS\\A.TXT", 'C', true, "\\DOCS\\A.TXT"},
      {"d:a.txt", 'D', false, "a.txt"},
      {"/DOCS", 0, true, "/DOCS"},
      {"A.TXT", 0, false, "A.TXT"},
      {"C:", 'C', false, ""},
      {"", 0, false, ""},
      {":X", 0, false, ":X"},  // a colon first is no drive
      {std::string("A\0:\\B", 5), 0, false, "A"},
      {std::string("C:\\X\0\\Y", 7), 'C', true, "\\X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    const DosName name = ParseDosName(c.name);
    EXPECT_EQ(c.drive, name.drive);
    EXPECT_EQ(c.rooted, name.rooted);
    EXPECT_EQ(c.path, name.path);
  }
}

TEST(DosNameTest, ComponentsSkipEmptyAndDotAndClimbNoHigherThanTheRoot) {
  struct Case {
    std::initializer_list<std::string_view> paths;
    std::string expected;
  };
  const Case cases[] = {
      {{"\\DOCS\\SUB\\A.TXT"}, "DOCS\\SUB\\A.TXT"},
      {{"docs/sub\\a.txt"}, "docs\\sub\\a.txt"},
      {{"\\\\DOCS\\\\.\\A.TXT\\"}, "DOCS\\A.TXT"},
      {{"A\\..\\..\\..\\B"}, "B"},
      {{"..\\..\\X"}, "X"},
      {{"."}, ""},
      {{""}, ""},
      {{"..."}, "..."},  // only "." and ".." are special
      // A current directory first: ".." in the name goes up through it, one component a time.
      {{"WORK\\SUB", "..\\A.TXT"}, "WORK\\A.TXT"},
      {{"WORK", "..\\..\\A.TXT"}, "A.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string_view>(c.paths)));
    EXPECT_EQ(c.expected, Components(c.paths));
  }

  // At most 128 components are held, wherever they come from; ".." makes room again.
  std::string deep;
  for (size_t i = 0; i < DosComponents::kMax; ++i) deep += "D\\";
  EXPECT_EQ(2 * DosComponents::kMax - 1, Components({deep}).size());
  EXPECT_EQ("no place", Components({deep + "E"}));
  EXPECT_EQ("no place", Components({deep, "E"}));
  EXPECT_EQ(2 * DosComponents::kMax - 1, Components({deep + "..\\E"}).size());
}

// Whatever order the entries come in, a name reaches the one with its bytes, else the first in
// byte order that folds to the same; national letters fold only once their images are known.
TEST(DosNameTest, TheSameBytesWinElseTheFirstFoldedMatchInByteOrder) {
  uint8_t images[38];
  for (int k = 0; k < 38; ++k) images[k] = static_cast<uint8_t>(0x80 + k);
  images[0x81 - 0x80] = 0x9A;
  const std::vector<std::string> entries = {"case.txt", "Case.txt", "CASE.TXT",
                                            "cAse.txt", "\x9A.TXT", "\x81.TXT"};
  struct Case {
    std::string wanted;
    bool national;
    std::string expected;  // empty: none is reached
  };
  const Case cases[] = {
      {"CASE.TXT", false, "CASE.TXT"}, {"cAse.txt", false, "cAse.txt"},
      {"CaSe.TxT", false, "CASE.TXT"}, {"CASE.TX", false, ""},
      {"\x81.txt", false, "\x81.TXT"}, {"\x9A.TXT", true, "\x9A.TXT"},
      {"\x81.TXT", true, "\x81.TXT"},  {"\x9A.txt", true, "\x81.TXT"},
      {"\x9A.txt", false, "\x9A.TXT"}, {"\x82.TXT", true, ""},
  };
  for (const Case& c : cases) {
    NameFold fold;
    if (c.national) fold.UseNationalImages(images);
    const MatchChooser chooser(fold, c.wanted);
    std::vector<std::string> order = entries;
    std::sort(order.begin(), order.end());
    do {
      std::string chosen;
      for (const std::string& entry : order) {
        if (chooser.Prefers(entry, chosen)) chosen = entry;
      }
      ASSERT_EQ(c.expected, chosen)
          << testing::PrintToString(c.wanted) << " from " << testing::PrintToString(order);
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

}  // namespace
}  // namespace foliweld
