#include "host/linux/dir_listing.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace foliweld {
namespace {

// Images of 0x80 to 0xA5 that fold a few national letters onto others and one onto a plain one.
NameFold NationalFold() {
  uint8_t images[38];
  for (int k = 0; k < 38; ++k) images[k] = static_cast<uint8_t>(0x80 + k);
  images[0x81 - 0x80] = 0x9A;
  images[0x84 - 0x80] = 0x8E;
  images[0x82 - 0x80] = 'E';
  NameFold fold;
  fold.UseNationalImages(images);
  return fold;
}

// What a scan of every name offered to the chooser finds: the rule the index must give.
std::string Scanned(const NameFold& fold, const std::set<std::string>& names,
                    const std::string& wanted) {
  const MatchChooser chooser(fold, wanted);
  std::string chosen;
  for (const std::string& name : names) {
    if (chooser.Prefers(name, chosen)) chosen = name;
  }
  return chosen;
}

std::string Indexed(const NameFold& fold, const DirListing& listing, const std::string& wanted) {
  const DirListing::Name* found = listing.Match(fold, wanted);
  return found == nullptr ? "" : std::string(found->Text());
}

// Names spelt in many case variants of a few stems, national letters among them, so that most
// looks have several candidates to choose from.
std::string RandomName(std::mt19937& random) {
  static const std::string kLetters = "aAbBeE\x82\x81\x9A\x84\x8E.~";
  std::string name;
  const int length = 1 + static_cast<int>(random() % 5);
  for (int i = 0; i < length; ++i) name += kLetters[random() % kLetters.size()];
  return name;
}

TEST(DirListingTest, ALookFindsWhatAScanOfEveryNameFindsAsNamesComeAndGoAndTheFoldChanges) {
  std::mt19937 random(7);
  NameFold fold;  // a-z alone, until the national images come
  DirListing listing;
  std::set<std::string> names;
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(names.size(), listing.size());
    for (int look = 0; look < 3000; ++look) {
      const std::string wanted = RandomName(random);
      ASSERT_EQ(Scanned(fold, names, wanted), Indexed(fold, listing, wanted)) << wanted;
    }
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string name = RandomName(random);
    if (names.insert(name).second) {
      ASSERT_TRUE(listing.Add(fold, name, DT_REG, i));
    }
  }
  check("added");
  int removed = 0;
  for (auto it = names.begin(); it != names.end();) {
    if (random() % 3 == 0) {
      ASSERT_TRUE(listing.Remove(fold, *it));
      it = names.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  ASSERT_GT(removed, 100);
  EXPECT_FALSE(listing.Remove(fold, "not a name of it"));
  check("some removed");
  fold = NationalFold();
  listing.Reindex(fold);
  check("indexed by the national fold");
  listing.Clear();
  names.clear();
  check("cleared");
}

// A name taken out stays out when the names that come after it make the index grow: its room is
// kept until Clear, but no chain links it again.
TEST(DirListingTest, ANameRemovedStaysOutAsTheIndexGrows) {
  const NameFold fold;
  DirListing listing;
  ASSERT_TRUE(listing.Add(fold, "OLD.NEW", DT_REG, 1));
  ASSERT_TRUE(listing.Remove(fold, "OLD.NEW"));
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(listing.Add(fold, "NAME" + std::to_string(i) + ".TXT", DT_REG, 10 + i));
  }
  EXPECT_EQ(nullptr, listing.Match(fold, "old.new"));
  EXPECT_EQ(nullptr, listing.Exact(fold, "OLD.NEW"));
  EXPECT_FALSE(listing.Remove(fold, "OLD.NEW"));
  EXPECT_EQ(40u, listing.size());
  ASSERT_TRUE(listing.Add(fold, "old.new", DT_REG, 99));  // the name may come back
  ASSERT_NE(nullptr, listing.Match(fold, "OLD.NEW"));
  EXPECT_EQ(99u, listing.Match(fold, "OLD.NEW")->inode);
}

TEST(DirListingTest, AHundredThousandNamesAreAllFoundWithTheirTypesInodesAndMarks) {
  const NameFold fold;
  DirListing listing;
  auto name_of = [](int i) { return "Entry" + std::to_string(i) + ".dat"; };
  for (int i = 0; i < 100000; ++i) {
    ASSERT_TRUE(listing.Add(fold, name_of(i), i % 2 == 0 ? DT_REG : DT_DIR, 1000 + i));
  }
  ASSERT_TRUE(listing.Add(fold, std::string(kMaxEntryName, 'x'), DT_REG, 1));
  EXPECT_FALSE(listing.Add(fold, std::string(kMaxEntryName + 1, 'y'), DT_REG, 1));
  listing.Exact(fold, name_of(4321))->mark = 7;
  EXPECT_EQ(nullptr, listing.Exact(fold, "ENTRY4321.DAT"));  // bytes, not folded
  for (int i = 0; i < 100000; i += 997) {
    SCOPED_TRACE(i);
    const DirListing::Name* found = listing.Match(fold, "ENTRY" + std::to_string(i) + ".DAT");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(name_of(i), found->Text());
    EXPECT_EQ(i % 2 == 0 ? DT_REG : DT_DIR, found->type);
    EXPECT_EQ(uint64_t(1000 + i), found->inode);
    EXPECT_EQ(DirListing::kNoMark, found->mark);
  }
  EXPECT_EQ(7, listing.Match(fold, "entry4321.dat")->mark);
  EXPECT_EQ(nullptr, listing.Match(fold, "ENTRY100000.DAT"));
  EXPECT_EQ(100001u, listing.size());
}

}  // namespace
}  // namespace foliweld
