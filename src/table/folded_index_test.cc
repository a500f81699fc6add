// The folded index answers a plain table's look-ups as the probe would. A derived table that
// replaces nothing always probes, so the two are filled alike and asked alike.
#include "table/folded_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "support/fake_host.h"
#include "table/name_table.h"
#include "text/test_country.h"

namespace foliweld {
namespace {

class ProbingTable : public NameTable {
 public:
  using NameTable::NameTable;
};

// Names of letters in both cases, national characters (0x80 to 0xA5), characters above them and
// others, so that many are the same name under folding and some only with the national table.
class NameMaker {
 public:
  std::string Name() {
    static const char kCharacters[] = {'a', 'A',    'e',    'E',    'z',    'Z',    '.',    '_',
                                       '0', '\x82', '\x90', '\x80', '\x87', '\xA5', '\xA6', '\xFF'};
    std::string name;
    uint32_t length = Next(200) == 0 ? 250 + Next(10) : Next(9);
    for (uint32_t i = 0; i < length; ++i) name += kCharacters[Next(sizeof kCharacters)];
    return name;
  }
  uint32_t Next(uint32_t n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33) % n;
  }

 private:
  uint64_t state_ = 99;
};

struct Tables {
  FakeHost host;
  Runtime runtime{host};
  NameTable plain{runtime};
  ProbingTable probing{runtime};

  explicit Tables(uint16_t slots) {
    StartRuntime(runtime);
    EXPECT_TRUE(plain.Create(slots));
    EXPECT_TRUE(probing.Create(slots));
  }
  // Adds to both; answers whether the plain table stored the name. Both must take every name
  // or refuse it as a duplicate.
  bool Add(const std::string& name, TableValue value) {
    uint16_t before = plain.Count;
    plain.Add(name, value);
    probing.Add(name, value);
    uint16_t status = plain.TakeStatus();
    EXPECT_EQ(probing.TakeStatus(), status) << testing::PrintToString(name);
    if (status != 0 && status != StatusDuplicate) {
      ADD_FAILURE() << "status " << status;
      throw std::runtime_error("the tables are full");
    }
    return plain.Count != before;
  }
  void ExpectSameFind(const std::string& name) {
    TableValue plain_value = 0xDEAD;
    TableValue probing_value = 0xDEAD;
    bool plain_found = plain.Find(name, &plain_value);
    bool probing_found = probing.Find(name, &probing_value);
    ASSERT_EQ(probing_found, plain_found) << testing::PrintToString(name);
    ASSERT_EQ(probing_value, plain_value) << testing::PrintToString(name);
  }
};

// A table grown from 8 slots, and a full one, where a probe passes long runs of names and meets
// names that the national table folds onto others.
TEST(FoldedIndexTest, PlainTableFindsWhatTheProbeFinds) {
  for (uint16_t slots : {uint16_t{8}, uint16_t{8192}}) {
    SCOPED_TRACE(slots);
    Tables tables(slots);
    NameMaker maker;
    std::vector<std::string> stored;
    while (tables.plain.Count < (slots == 8 ? 3000 : 7900)) {
      int i = static_cast<int>(stored.size());
      std::string name = maker.Name();
      if (tables.Add(name, static_cast<TableValue>(i + 1))) stored.push_back(name);
      if (i % 50 == 0) tables.ExpectSameFind(maker.Name());
    }
    EXPECT_EQ(tables.plain.Count, stored.size());
    for (const std::string& name : stored) {
      tables.ExpectSameFind(name);
      std::string other_case = name;
      for (char& c : other_case) c = static_cast<char>(c ^ (std::isalpha(c) ? 0x20 : 0));
      tables.ExpectSameFind(other_case);
      tables.ExpectSameFind(name + "a");
      tables.ExpectSameFind(name.substr(0, name.size() / 2));
    }
    for (int i = 0; i < 3000; ++i) tables.ExpectSameFind(maker.Name());
    tables.ExpectSameFind(std::string(256, 'a'));
    tables.ExpectSameFind("");
  }
}

TEST(FoldedIndexTest, UpdatedValuesAndAClearedTableAreFoundAlike) {
  Tables tables(16);
  for (const char* name : {"Alpha", "beta", "GAMMA", "d\x82lta"}) tables.Add(name, 1);
  tables.plain.Update("ALPHA", 7);
  tables.probing.Update("ALPHA", 7);
  for (const char* name : {"alpha", "BETA", "gamma", "D\x90LTA", "delta"}) {
    tables.ExpectSameFind(name);
  }
  tables.plain.Clear();
  tables.probing.Clear();
  tables.ExpectSameFind("alpha");
  tables.Add("Alpha", 3);
  tables.ExpectSameFind("ALPHA");
}

// A stored name that the country's table folds onto a plain one: a look-up of the plain name of
// that length finds it only as the probe does, from the plain name's home slot on.
TEST(FoldedIndexTest, NationalNameOfTheSameLengthLeavesTheLookUpToTheProbe) {
  Tables tables(8);
  ScopedCountry country(tables.host, {{0x82, 'A'}});  // the country folds 0x82 to "A"
  tables.Add("B\x82", 1);
  tables.Add("bA", 2);  // the same name as "B\x82" now, stored unless its probe meets it
  for (const char* name : {"BA", "ba", "B\x82", "b\x82", "BB", "A"}) tables.ExpectSameFind(name);
}

// A name taken out by hand (as a derived table's Clear could) leaves a gap that the probe stops
// at; the index then leaves every look-up to the probe until the table is empty again.
TEST(FoldedIndexTest, NameTakenOutLeavesTheLookUpsToTheProbe) {
  Tables tables(8);
  for (const char* name : {"A", "B", "C", "D", "E"})
    tables.Add(name, static_cast<TableValue>(name[0]));
  Heap& heap = tables.host.heap();
  auto take_out = [&heap](NameTable& table, char name) {
    const HeapRef* slots = reinterpret_cast<const HeapRef*>(heap.At(table.Slots));
    for (uint16_t slot = 0; slot < table.Capacity; ++slot) {
      if (slots[slot] == kNoBlock) continue;
      const uint8_t* entry = heap.At(SlotEntry(slots[slot]));
      if (entry[0] == 1 && entry[1] == static_cast<uint8_t>(name)) table.FreeEntry(slot);
    }
  };
  take_out(tables.plain, 'C');
  take_out(tables.probing, 'C');
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) tables.ExpectSameFind(name);
}

}  // namespace
}  // namespace foliweld
