/*
 * Exercises a hash table of names that ignores plain letter case and keeps its slot array and
 * entries as blocks in the heap of a fake host. Results are checked from two sides: through the
 * table's own calls, and by decoding slot words and entry bytes straight from the heap, with the
 * free byte count showing whether blocks were taken or given back. An add that reports a status
 * blocks later adds until TakeStatus fetches it, so the order of adds and takes matters
 * throughout. Fixed slot numbers such as 7065 for "abc" come from the hash test and hold for 8192
 * slots only. Subclasses near the end replace the hash, the comparison or the status setter to
 * show that the table's operations go through them.
 */
#include "table/name_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/heap_policy.h"
#include "runtime/runtime.h"
#include "support/fake_host.h"

namespace foliweld {
namespace {

std::string Numbered(int i) { return "Ident" + std::to_string(i); }

// The 38 codes 0x80 to 0xA5 in one string, to show that the hash and the adds cope with characters
// that are negative as signed chars.
std::string NationalRun() {
  std::string s;
  for (int c = 0x80; c <= 0xA5; ++c) s += static_cast<char>(c);
  return s;
}

class NameTableTest : public ::testing::Test {
 protected:
  NameTableTest() : runtime_(host_), table_(runtime_) { InstallHeapFailurePolicy(runtime_); }

  Heap& heap() { return host_.heap(); }

  // A failed ASSERT returns from this helper only, which is why the helper returns void; the slot
  // count is printed to identify the call.
  void CreateTable(uint16_t slots) { ASSERT_TRUE(table_.Create(slots)) << slots; }

  // Adds a name that must be stored without a status.
  void AddNew(std::string_view key, TableValue value) {
    table_.Add(key, value);
    // TakeStatus also resets the code to 0; a code left behind would make the next add do nothing.
    EXPECT_EQ(0, table_.TakeStatus()) << key;
  }

  // The slot array and the entries, read as they lie in the heap: a key length byte, the key
  // characters, then the 4-byte value.
  HeapRef EntryIn(uint16_t slot) {
    // The slot word carries the key length in its top byte, so it must be masked before it can
    // serve as a heap reference: 0x03001234 for a three-letter key gives 0x001234. An empty slot
    // is 0 and comes out as kNoBlock.
    return SlotEntry(reinterpret_cast<const HeapRef*>(heap().At(table_.Slots))[slot]);
  }
  std::string KeyIn(uint16_t slot) {
    // The slot must be occupied, as there is no entry to read behind kNoBlock; callers that cannot
    // know this test EntryIn first.
    const uint8_t* bytes = heap().At(EntryIn(slot));
    return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]);
  }
  TableValue ValueIn(uint16_t slot) {
    const uint8_t* bytes = heap().At(EntryIn(slot));
    TableValue value;
    // The value follows a key of varying length and so may lie at an odd or unaligned offset, 4
    // for "abc" but 2 for "E"; memcpy reads it at either.
    std::memcpy(&value, bytes + 1 + bytes[0], sizeof value);
    return value;
  }

  std::vector<std::string> KeysInSlotOrder() {
    std::vector<std::string> keys;
    table_.ForEach([&keys](std::string_view key, TableValue, NameTable&) {
      keys.emplace_back(key);
      return true;
    });
    return keys;
  }

  // Names whose home slot is `slot` in the current capacity.
  std::vector<std::string> NamesHomedAt(uint16_t slot, size_t how_many) {
    std::vector<std::string> names;
    // Tries "W0", "W1" and so on until enough names hash to the slot. The result holds only for
    // the capacity at the time of the call, so the table must be created first and must not grow
    // before the names are used.
    for (int i = 0; names.size() < how_many; ++i) {
      std::string name = std::to_string(i).insert(0, 1, 'W');
      if (table_.HashKey(name) == slot) names.push_back(name);
    }
    return names;
  }

  // Declaration order is construction order: the runtime is built on the host and the table on the
  // runtime. Destruction runs the other way, so the heap outlives the table.
  FakeHost host_;
  Runtime runtime_;
  NameTable table_;
};

// Folding is pinned down from both sides: "abc" and "ABC" must agree, while "`az{" and "@AZ[" must
// differ. Their outer characters are 0x20 apart just like letter pairs, so a hash that merely
// cleared that bit would give both strings the same slot.
TEST_F(NameTableTest, HashKeyFoldsOnlyPlainLetters) {
  struct Case {
    std::string key;
    uint16_t with8192;
    // The low three bits of the slot for 8192: 7065 is 883 * 8 + 1, so "abc" goes to slot 1.
    // "ClearLine" at 4097 also lands there, so names apart in a large table can collide in a small
    // one.
    uint16_t with8;
  };
  const Case cases[] = {
      {"abc", 7065, 1},
      {"ABC", 7065, 1},
      {"", 0, 0},
      {"\x82", 773, 5},  // "é" enters unchanged
      {"E", 1419, 3},
      {"ClearLine", 4097, 1},
      {"CLEARLINE", 4097, 1},
      {"TLink.SetSpeed", 7100, 4},
      {"TLink.", 5167, 7},
      {NationalRun(), 3820, 4},
      {std::string(255, 'z'), 3621, 5},
      {std::string(255, 'Z'), 3621, 5},
      {"`az{", 3274, 2},  // the neighbours of "a" to "z" enter unchanged
      {"@AZ[", 3178, 2},
  };
  NameTable small(runtime_);
  ASSERT_TRUE(small.Create(8));
  CreateTable(8192);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.substr(0, 20));
    EXPECT_EQ(c.with8192, table_.HashKey(c.key));
    EXPECT_EQ(c.with8, small.HashKey(c.key));
  }
}

TEST_F(NameTableTest, CreateChecksTheSlotCount) {
  // Sizes below 8, sizes above 8192 and sizes between them that are not powers of two. Both limits
  // are probed from either side, with 7 and 8 and with 8192 and 8193.
  const uint16_t bad[] = {0, 1, 4, 7, 12, 24, 40, 4095, 4097, 6144, 8193, 16384, 65535};
  const uint16_t good[] = {8, 16, 4096, 8192};
  const uint32_t free_at_start = heap().FreeBytes();
  for (uint16_t slots : bad) {
    SCOPED_TRACE(slots);
    // CreateStatus is shared by all tables, so it is first set to something other than the
    // expected code; a Create that left it alone would otherwise pass.
    CreateStatus = 0;
    NameTable table(runtime_);
    EXPECT_FALSE(table.Create(slots));
    EXPECT_EQ(StatusBadSize, CreateStatus);
    EXPECT_EQ(kNoBlock, table.Slots);
    EXPECT_EQ(free_at_start, heap().FreeBytes());
  }
  for (uint16_t slots : good) {
    SCOPED_TRACE(slots);
    CreateStatus = StatusBadSize;  // a success clears an earlier failure's code
    NameTable table(runtime_);
    ASSERT_TRUE(table.Create(slots));
    EXPECT_EQ(0, CreateStatus);
    EXPECT_EQ(slots, table.Capacity);
    EXPECT_EQ(0, table.Count);
    EXPECT_EQ(0, table.Status);
    // The slot array is the only block a new table takes, 32768 bytes for 8192 slots.
    EXPECT_EQ(free_at_start - slots * 4u, heap().FreeBytes());  // 4-byte references
    // Destroyed by hand because the free count is compared while the table object still exists.
    table.Destroy();
    EXPECT_EQ(free_at_start, heap().FreeBytes());
  }
}

TEST_F(NameTableTest, CreateWithoutMemoryForTheSlots) {
  const uint32_t spare = 32768 - 8;  // one block short of 8192 references
  // Leaves 32760 bytes, too few for the 32768 of the full size but enough for the 16384 of 4096
  // slots, which are then made from the same remainder.
  HeapRef hog = heap().Allocate(heap().FreeBytes() - spare);
  ASSERT_NE(kNoBlock, hog);
  EXPECT_FALSE(table_.Create(8192));
  EXPECT_EQ(StatusNoMemory, CreateStatus);
  EXPECT_EQ(kNoBlock, table_.Slots);
  EXPECT_EQ(spare, heap().FreeBytes());
  // What is left still makes a smaller table.
  CreateTable(4096);
  EXPECT_EQ(0, CreateStatus);
}

TEST_F(NameTableTest, DuplicateIgnoringCaseKeepsTheFirstValueAndSpelling) {
  CreateTable(8192);
  AddNew("abc", 0x11223344);
  const uint32_t free_after_first = heap().FreeBytes();
  table_.Add("ABC", 0x55667788);
  EXPECT_EQ(StatusDuplicate, table_.Status);
  EXPECT_EQ(1, table_.Count);
  // A rejected duplicate must leave no entry block behind.
  EXPECT_EQ(free_after_first, heap().FreeBytes());
  TableValue value = 0;
  EXPECT_TRUE(table_.Find("ABC", &value));
  EXPECT_EQ(0x11223344u, value);
  EXPECT_EQ(std::vector<std::string>{"abc"}, KeysInSlotOrder());
  EXPECT_EQ("abc", KeyIn(7065));
  EXPECT_EQ(0x11223344u, ValueIn(7065));
}

TEST_F(NameTableTest, PendingStatusBlocksAddsUntilTaken) {
  CreateTable(8192);
  AddNew("abc", 1);
  table_.Add("Abc", 2);
  ASSERT_EQ(StatusDuplicate, table_.Status);

  // The blocked add is dropped without a code of its own: the old status stays, and only the
  // unchanged count and heap and the failed lookup show that nothing was stored.
  const uint32_t free_before = heap().FreeBytes();
  table_.Add("other", 3);
  EXPECT_EQ(StatusDuplicate, table_.Status);
  EXPECT_EQ(1, table_.Count);
  EXPECT_EQ(free_before, heap().FreeBytes());
  TableValue value = 99;
  EXPECT_FALSE(table_.Find("other", &value));

  // Find and Update take no notice of the pending code.
  EXPECT_TRUE(table_.Find("ABC", &value));
  EXPECT_EQ(1u, value);
  table_.Update("abc", 7);
  EXPECT_TRUE(table_.Find("abc", &value));
  EXPECT_EQ(7u, value);
  EXPECT_EQ(StatusDuplicate, table_.Status);

  EXPECT_EQ(StatusDuplicate, table_.TakeStatus());
  EXPECT_EQ(0, table_.Status);
  // A second take finds nothing, so a code is reported once.
  EXPECT_EQ(0, table_.TakeStatus());
  AddNew("other", 3);
  EXPECT_EQ(2, table_.Count);
  EXPECT_TRUE(table_.Find("OTHER", &value));
  EXPECT_EQ(3u, value);
}

TEST_F(NameTableTest, FullSizeTableTakes8000NamesThenReportsNoRoom) {
  CreateTable(8192);
  for (int i = 1; i <= 8000; ++i) {
    table_.Add(Numbered(i), static_cast<TableValue>(i));
    ASSERT_EQ(0, table_.TakeStatus()) << i;
  }
  // At this capacity NoRoom is a warning that comes with a stored name: the count reaches 8001 and
  // the lookups below include it. The 191 slots still empty let a probe for an absent name come to
  // an end.
  table_.Add(Numbered(8001), 8001);
  EXPECT_EQ(StatusNoRoom, table_.Status);
  EXPECT_EQ(8001, table_.Count);
  EXPECT_EQ(8192, table_.Capacity);
  for (int i = 1; i <= 8001; ++i) {
    TableValue value = 0;
    ASSERT_TRUE(table_.Find(Numbered(i), &value)) << i;
    ASSERT_EQ(static_cast<TableValue>(i), value) << i;
  }
  // Each add past 8000 reports again.
  table_.TakeStatus();
  // Without the take just before, this add would be dropped and the count would stay at 8001.
  table_.Add(Numbered(8002), 8002);
  EXPECT_EQ(StatusNoRoom, table_.Status);
  EXPECT_EQ(8002, table_.Count);
}

TEST_F(NameTableTest, SmallTableDoublesPastThreeQuarters) {
  CreateTable(8);
  std::vector<uint16_t> capacities;
  for (int i = 1; i <= 13; ++i) {
    AddNew(Numbered(i), static_cast<TableValue>(i * 10));
    capacities.push_back(table_.Capacity);
  }
  // The capacity after each add. Six names are three quarters of 8, so the seventh doubles the
  // table; twelve are three quarters of 16, so the thirteenth does.
  const std::vector<uint16_t> expected = {8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 32};
  EXPECT_EQ(expected, capacities);
  EXPECT_EQ(13, table_.Count);
  uint32_t entries = 0;
  for (int i = 1; i <= 13; ++i) {
    TableValue value = 0;
    EXPECT_TRUE(table_.Find(Numbered(i), &value)) << i;
    EXPECT_EQ(static_cast<TableValue>(i * 10), value) << i;
    // Five bytes go to the length byte and the value. "Ident1" needs 6 + 5 = 11 and "Ident13"
    // needs 12, both accounted as 16, so the thirteen entries take 208 bytes.
    entries += Heap::Accounted(static_cast<uint32_t>(Numbered(i).size()) + 5);
  }
  EXPECT_EQ(13u, KeysInSlotOrder().size());
  // Only the 32-slot array is left of the three; the smaller ones were released.
  EXPECT_EQ(kHeapBudget - 32 * 4 - entries, heap().FreeBytes());
  // After growing, every name sits in the run that starts at its home slot.
  for (uint16_t slot = 0; slot < table_.Capacity; ++slot) {
    if (EntryIn(slot) == kNoBlock) continue;
    // Walks from the home slot to where the name lies, wrapping by the mask for 32 slots. A name
    // homed at 30 and lying in slot 1 needs 30, 31 and 0 occupied, because a lookup stops at the
    // first empty slot and would miss a name behind a gap.
    for (uint16_t i = table_.HashKey(KeyIn(slot)); i != slot; i = (i + 1) & 31) {
      EXPECT_NE(kNoBlock, EntryIn(i)) << KeyIn(slot);
    }
  }
}

TEST_F(NameTableTest, MidSizeTableGrowsOnceThenFollowsThe8000Rule) {
  CreateTable(4096);
  // 3072 is three quarters of 4096, the last count that fits without growing.
  for (int i = 1; i <= 3072; ++i) {
    table_.Add(Numbered(i), static_cast<TableValue>(i));
    ASSERT_EQ(0, table_.TakeStatus()) << i;
  }
  EXPECT_EQ(4096, table_.Capacity);
  AddNew(Numbered(3073), 3073);
  EXPECT_EQ(8192, table_.Capacity);
  // Passes 6144, three quarters of 8192, without a status: at the largest capacity the limit is
  // 8000 instead.
  for (int i = 3074; i <= 8000; ++i) {
    table_.Add(Numbered(i), static_cast<TableValue>(i));
    ASSERT_EQ(0, table_.TakeStatus()) << i;
  }
  table_.Add(Numbered(8001), 8001);
  EXPECT_EQ(StatusNoRoom, table_.Status);
  EXPECT_EQ(8192, table_.Capacity);
  EXPECT_EQ(8001, table_.Count);
  for (int i = 1; i <= 8001; ++i) {
    TableValue value = 0;
    ASSERT_TRUE(table_.Find(Numbered(i), &value)) << i;
    ASSERT_EQ(static_cast<TableValue>(i), value) << i;
  }
}

TEST_F(NameTableTest, EmptyNameLivesInSlotZero) {
  CreateTable(8192);
  AddNew("", 42);
  EXPECT_EQ(1, table_.Count);
  // The key length in the slot's top byte is 0 here, so only the nonzero reference tells this slot
  // from an empty one.
  ASSERT_NE(kNoBlock, EntryIn(0));
  EXPECT_EQ("", KeyIn(0));
  EXPECT_EQ(42u, ValueIn(0));
  TableValue value = 0;
  EXPECT_TRUE(table_.Find("", &value));
  EXPECT_EQ(42u, value);
  table_.Add("", 43);
  EXPECT_EQ(StatusDuplicate, table_.TakeStatus());
}

TEST_F(NameTableTest, ProbeWrapsFromTheLastSlotToSlotZero) {
  CreateTable(8);
  // The names are picked before the first add, and three names stay below the growth limit of 8
  // slots, so their home slots keep holding.
  const std::vector<std::string> last = NamesHomedAt(7, 2);
  const std::vector<std::string> first = NamesHomedAt(0, 1);
  AddNew(last[0], 1);
  AddNew(last[1], 2);
  AddNew(first[0], 3);
  EXPECT_EQ(last[0], KeyIn(7));
  // Slot 7 is taken, so the second name wraps to 0. That pushes the name homed at 0 on to slot 1,
  // although it never collided with a name of its own home slot.
  EXPECT_EQ(last[1], KeyIn(0));
  EXPECT_EQ(first[0], KeyIn(1));
  const std::vector<std::string> in_order = {last[1], first[0], last[0]};
  EXPECT_EQ(in_order, KeysInSlotOrder());
  const std::pair<std::string, TableValue> stored[] = {{last[0], 1}, {last[1], 2}, {first[0], 3}};
  for (const auto& [name, expected] : stored) {
    TableValue value = 0;
    EXPECT_TRUE(table_.Find(name, &value)) << name;
    EXPECT_EQ(expected, value) << name;
  }
}

TEST_F(NameTableTest, AbsentNamesChangeNothing) {
  CreateTable(8);
  AddNew("ClearLine", 5);
  const uint32_t free_before = heap().FreeBytes();
  // A marker value: a lookup that finds nothing must leave the caller's variable as it was.
  TableValue value = 0xDEADBEEF;
  EXPECT_FALSE(table_.Find("ClearLines", &value));
  EXPECT_FALSE(table_.Find("ClearLin", &value));
  EXPECT_EQ(0xDEADBEEFu, value);
  // Update never adds; an absent name is ignored without a status.
  table_.Update("SetSpeed", 9);
  EXPECT_EQ(0, table_.Status);
  EXPECT_EQ(1, table_.Count);
  EXPECT_EQ(free_before, heap().FreeBytes());
  EXPECT_FALSE(table_.Find("SetSpeed", &value));

  // A stored value can be replaced, also by none.
  table_.Update("CLEARLINE", 0);
  // The return value alone tells whether a name is stored, since 0 is an ordinary value.
  EXPECT_TRUE(table_.Find("ClearLine", &value));
  EXPECT_EQ(0u, value);
  EXPECT_EQ("ClearLine", KeysInSlotOrder().at(0));
}

TEST_F(NameTableTest, ForEachVisitsInSlotOrderAndStopsOnFalse) {
  CreateTable(8192);
  int calls = 0;
  table_.ForEach([&calls](std::string_view, TableValue, NameTable&) {
    ++calls;
    return true;
  });
  EXPECT_EQ(0, calls);

  AddNew("E", 1);    // slot 1419
  AddNew("abc", 2);  // slot 7065
  AddNew("", 3);     // slot 0
  std::vector<std::pair<std::string, TableValue>> seen;
  table_.ForEach([&](std::string_view key, TableValue value, NameTable& walked) {
    // The callback is handed the table being walked, not a copy.
    EXPECT_EQ(&table_, &walked);
    seen.emplace_back(std::string(key), value);
    return true;
  });
  const std::vector<std::pair<std::string, TableValue>> expected = {{"", 3}, {"E", 1}, {"abc", 2}};
  EXPECT_EQ(expected, seen);

  calls = 0;
  table_.ForEach([&calls](std::string_view, TableValue, NameTable&) {
    ++calls;
    return false;
  });
  EXPECT_EQ(1, calls);
}

TEST_F(NameTableTest, NationalLetterEqualsItsCapitalButHashesElsewhere) {
  CreateTable(8192);
  // The comparison folds the national letter to "E" but the hash does not, so the two start
  // probing at different slots, 773 and 1419. In this table neither probe reaches the other's
  // entry, and both names are stored. Changing either folding changes which names count as
  // duplicates.
  EXPECT_TRUE(table_.KeysEqual("E", "\x82"));
  EXPECT_EQ(773, table_.HashKey("\x82"));
  EXPECT_EQ(1419, table_.HashKey("E"));
  AddNew("E", 1);
  TableValue value = 0;
  EXPECT_FALSE(table_.Find("\x82", &value));
  AddNew("\x82", 2);
  EXPECT_EQ(2, table_.Count);
  EXPECT_TRUE(table_.Find("E", &value));
  EXPECT_EQ(1u, value);
  EXPECT_TRUE(table_.Find("\x82", &value));
  EXPECT_EQ(2u, value);
  EXPECT_EQ("\x82", KeyIn(773));
  EXPECT_EQ("E", KeyIn(1419));
}

TEST_F(NameTableTest, LongestNameIsStoredWholeInItsOwnBlock) {
  CreateTable(8192);
  std::string name;
  // 255 is the most a length byte can hold. The varying letters would expose a shifted or partly
  // copied key, which a run of one letter would hide.
  for (int i = 0; i < 255; ++i) name += static_cast<char>('A' + i % 26);
  const uint32_t free_before = heap().FreeBytes();
  AddNew(name, 0xA1B2C3D4);
  // 1 + 255 + 4 = 260 bytes, accounted as 264.
  EXPECT_EQ(free_before - 264, heap().FreeBytes());
  const uint16_t home = table_.HashKey(name);
  EXPECT_EQ(name, KeyIn(home));
  EXPECT_EQ(0xA1B2C3D4u, ValueIn(home));
  TableValue value = 0;
  EXPECT_TRUE(table_.Find(name, &value));
  EXPECT_EQ(0xA1B2C3D4u, value);
}

TEST_F(NameTableTest, ClearAndDestroyGiveBackEveryBlock) {
  const uint32_t free_at_start = heap().FreeBytes();
  CreateTable(8);
  const uint32_t free_with_slots = heap().FreeBytes();
  AddNew("", 1);
  AddNew("abc", 2);
  // The four entries need 5, 8, 260 and 9 bytes, accounted as 8, 8, 264 and 16, so sizes on both
  // sides of a rounding step must be given back correctly.
  AddNew(std::string(255, 'x'), 3);
  AddNew(std::string(4, 'y'), 4);
  table_.Clear();
  EXPECT_EQ(0, table_.Count);
  EXPECT_EQ(8, table_.Capacity);
  // Clear frees the entries but keeps the slot array and its capacity; Destroy below frees the
  // array as well, together with the entry added in between.
  EXPECT_EQ(free_with_slots, heap().FreeBytes());
  EXPECT_TRUE(KeysInSlotOrder().empty());
  AddNew("abc", 5);  // still usable
  table_.Destroy();
  EXPECT_EQ(kNoBlock, table_.Slots);
  EXPECT_EQ(free_at_start, heap().FreeBytes());
}

TEST_F(NameTableTest, NoMemoryForAnEntry) {
  CreateTable(8192);
  AddNew("abc", 1);
  const uint32_t free_before = heap().FreeBytes();
  heap().RefuseRequest(1);
  table_.Add("ClearLine", 2);
  // The same code as for a table past its limit, but here the name was not stored. A caller that
  // needs to know which case it has must look at Count or call Find.
  EXPECT_EQ(StatusNoRoom, table_.Status);
  EXPECT_EQ(1, table_.Count);
  EXPECT_EQ(free_before, heap().FreeBytes());
  EXPECT_EQ(kNoBlock, EntryIn(4097));
  TableValue value = 0;
  EXPECT_FALSE(table_.Find("ClearLine", &value));
  // The table stays usable once the code is taken.
  EXPECT_EQ(StatusNoRoom, table_.TakeStatus());
  AddNew("ClearLine", 2);
  EXPECT_TRUE(table_.Find("ClearLine", &value));
  EXPECT_EQ(2u, value);
}

TEST_F(NameTableTest, GrowWithoutMemoryKeepsTheNewName) {
  CreateTable(8);
  for (int i = 1; i <= 6; ++i) AddNew(Numbered(i), static_cast<TableValue>(i));
  // Leave room for one more entry (16 bytes) but not for 16 references.
  const uint32_t hog_size = heap().FreeBytes() - 16;
  HeapRef hog = heap().Allocate(hog_size);
  ASSERT_NE(kNoBlock, hog);
  // The entry needs 1 + 6 + 4 = 11 bytes, accounted as 16, and uses up the heap, while 16
  // references would need 64. The name is kept in the old array, which still has one empty slot to
  // end a probe.
  table_.Add(Numbered(7), 7);
  EXPECT_EQ(StatusNoRoom, table_.Status);
  EXPECT_EQ(7, table_.Count);
  EXPECT_EQ(8, table_.Capacity);
  EXPECT_EQ(0u, heap().FreeBytes());
  for (int i = 1; i <= 7; ++i) {
    TableValue value = 0;
    EXPECT_TRUE(table_.Find(Numbered(i), &value)) << i;
    EXPECT_EQ(static_cast<TableValue>(i), value) << i;
  }
  // With memory back, the next add grows the table.
  heap().Free(hog, hog_size);
  // Must come before the next add, which would otherwise be ignored and leave the table at 8
  // slots.
  EXPECT_EQ(StatusNoRoom, table_.TakeStatus());
  AddNew(Numbered(8), 8);
  EXPECT_EQ(16, table_.Capacity);
  EXPECT_EQ(8, table_.Count);
}

// A table that replaces the hash with the last slot for every name and records each status.
class OneSlotTable : public NameTable {
 public:
  using NameTable::NameTable;
  // Computed from Capacity, so the home slot moves from 7 to 15 when the table grows.
  uint16_t HashKey(std::string_view) override { return static_cast<uint16_t>(Capacity - 1); }
  void SetStatus(uint16_t code) override {
    codes.push_back(code);
    // Passes the code on; recording it alone would leave Status unset and later adds unblocked.
    NameTable::SetStatus(code);
  }
  std::vector<uint16_t> codes;
};

TEST_F(NameTableTest, OperationsGoThroughTheReplaceableOnes) {
  OneSlotTable table(runtime_);
  ASSERT_TRUE(table.Create(8));
  const std::string names[] = {"A", "B", "C", "D", "E", "F"};
  for (const std::string& name : names) {
    table.Add(name, static_cast<TableValue>(name[0]));
    EXPECT_EQ(0, table.TakeStatus()) << name;
  }
  std::vector<std::string> keys;
  table.ForEach([&keys](std::string_view key, TableValue, NameTable&) {
    keys.emplace_back(key);
    return true;
  });
  // "A" at the home slot 7, the rest wrapped round to 0 to 4.
  EXPECT_EQ((std::vector<std::string>{"B", "C", "D", "E", "F", "A"}), keys);
  table.Add("b", 0);
  // Exactly one code: creating the table, the six adds without a status and the takes after them
  // do not go through SetStatus.
  EXPECT_EQ(std::vector<uint16_t>{StatusDuplicate}, table.codes);
  table.TakeStatus();

  // Growing places the entries by the replaced hash too: from slot 15 on.
  table.Add("G", 'G');
  EXPECT_EQ(0, table.TakeStatus());
  ASSERT_EQ(16, table.Capacity);
  keys.clear();
  table.ForEach([&keys](std::string_view key, TableValue, NameTable&) {
    keys.emplace_back(key);
    return true;
  });
  // Growing re-places the entries in the order of the old slots, starting at 0. "B" comes first
  // and gets the new home slot 15, "C" to "G" wrap to 0 to 4, and "A", from the old slot 7, ends
  // in 5.
  EXPECT_EQ((std::vector<std::string>{"C", "D", "E", "F", "G", "A", "B"}), keys);
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "g"}) {
    TableValue value = 0;
    EXPECT_TRUE(table.Find(name, &value)) << name;
    // Clearing 0x20 turns "g" into "G", so the lower-case lookup must return the value stored
    // under the capital.
    EXPECT_EQ(static_cast<TableValue>(name[0] & ~0x20), value) << name;
  }
}

// A table whose names are the same when their first letters are, all homed at the last slot: it
// is asked at every probe step, also about stored names of another length, which a plain table
// passes over.
class FirstLetterTable : public NameTable {
 public:
  using NameTable::NameTable;
  // Names that the comparison calls equal must share a home slot, or a lookup would start in
  // another run and miss the stored one. One slot for all names meets this.
  uint16_t HashKey(std::string_view) override { return static_cast<uint16_t>(Capacity - 1); }
  bool KeysEqual(std::string_view entryKey, std::string_view key) override {
    // Records the stored name before deciding, so the list shows the order of the probe, including
    // steps that did not match.
    asked.emplace_back(entryKey);
    return !entryKey.empty() && !key.empty() && entryKey[0] == key[0];
  }
  std::vector<std::string> asked;
};

TEST_F(NameTableTest, EveryProbeStepAsksTheReplacedComparison) {
  FirstLetterTable table(runtime_);
  ASSERT_TRUE(table.Create(8));
  const char* names[] = {"Alpha", "Bo", "Cecilia"};
  for (const char* name : names) {
    table.Add(name, static_cast<TableValue>(name[0]));
    ASSERT_EQ(0, table.TakeStatus()) << name;
  }
  std::vector<std::string> in_slot_order;
  table.ForEach([&in_slot_order](std::string_view key, TableValue, NameTable&) {
    in_slot_order.emplace_back(key);
    return true;
  });
  TableValue value = 0;
  for (const std::string& stored : in_slot_order) {
    // Eleven characters, longer than the stored names, so a length check ahead of the comparison
    // would skip the right entry.
    std::string other_length = stored.substr(0, 1) + "xxxxxxxxxx";
    // Adds ask the comparison too, so earlier questions are dropped before each lookup.
    table.asked.clear();
    EXPECT_TRUE(table.Find(other_length, &value)) << other_length;
    EXPECT_EQ(static_cast<TableValue>(stored[0]), value);
    // The probe ends at the match. For "Bo" it asks about "Alpha" in slot 7 and then "Bo" in slot
    // 0, so "Bo" is last.
    EXPECT_EQ(stored, table.asked.back());
  }
  // A name of no stored letter is compared with each name of the run from its home slot on.
  const HeapRef* slots = reinterpret_cast<const HeapRef*>(heap().At(table.Slots));
  std::vector<std::string> run;
  // Rebuilds the expected run from the raw slots: 7, 0 and 1 hold "Alpha", "Bo" and "Cecilia", and
  // the empty slot 2 ends it.
  for (uint16_t i = table.HashKey("Zeta"); slots[i] != kNoBlock; i = (i + 1) & 7) {
    const uint8_t* entry = heap().At(SlotEntry(slots[i]));
    run.emplace_back(reinterpret_cast<const char*>(entry + 1), entry[0]);
  }
  table.asked.clear();
  EXPECT_FALSE(table.Find("Zeta", &value));
  EXPECT_EQ(run, table.asked);
}

// FindOrAdd is Find and, for a name not stored, Add of the value made then: the same answers,
// values, statuses, slots and heap, for a plain table and for one that replaces its hash. The
// names: new ones, one stored in another case, one with national letters, one past the length
// that an add keeps (looked up whole, added cut: a duplicate the second time), and one asked
// while a status is pending (its value is made, and it is not stored).
template <typename Table>
void ExpectFindOrAddIsFindThenAdd() {
  const std::string kLong(300, 'L');
  const std::string keys[] = {"Alpha", "ALPHA", "Beta",  NationalRun(),
                              kLong,   kLong,   "Gamma", "beta"};
  struct Outcome {
    std::vector<std::string> log;
    std::vector<std::string> slot_order;
    uint32_t free = 0;
  };
  // Each run has its own host and heap, so the free counts of the two can be compared directly.
  auto run = [&keys](bool together) {
    FakeHost host;
    Runtime runtime(host);
    InstallHeapFailurePolicy(runtime);
    Table table(runtime);
    EXPECT_TRUE(table.Create(8));
    Outcome outcome;
    TableValue made = 100;
    for (const std::string& key : keys) {
      if (key == "Gamma") table.Add("alpha", 1);  // leaves its status pending
      TableValue value = 7;
      auto make = [&made, &runtime] {
        // Takes heap space between the lookup and the store, so a different number of calls to
        // make shows up in the free count.
        AllocateBlock(runtime, 3);  // as a page record is made
        return ++made;
      };
      bool found;
      if (together) {
        found = table.FindOrAdd(key, &value, make);
      } else {
        found = table.Find(key, &value);
        if (!found) table.Add(key, make());
      }
      // The status is taken for each name so that it cannot block the next. The first line reads
      // "Alpha new 7 made 101 status 0": a new name leaves the caller's value alone. The second,
      // "ALPHA found 101 made 101 status 0", shows that no value is made for a stored name.
      outcome.log.push_back(key.substr(0, 8) + (found ? " found " : " new ") +
                            std::to_string(value) + " made " + std::to_string(made) + " status " +
                            std::to_string(table.TakeStatus()));
    }
    table.ForEach([&outcome](std::string_view key, TableValue value, NameTable&) {
      outcome.slot_order.push_back(std::string(key.substr(0, 8)) + "=" + std::to_string(value));
      return true;
    });
    outcome.free = host.heap().FreeBytes();
    return outcome;
  };
  Outcome apart = run(false);
  Outcome together = run(true);
  EXPECT_EQ(apart.log, together.log);
  EXPECT_EQ(apart.slot_order, together.slot_order);
  EXPECT_EQ(apart.free, together.free);
  // "Alpha", "Beta", the national run and the cut long name. Values are also made for the second
  // long name and for "Gamma", but neither is stored.
  EXPECT_EQ(4u, apart.slot_order.size());
}

TEST_F(NameTableTest, FindOrAddIsFindThenAddOfTheValueMadeThen) {
  ExpectFindOrAddIsFindThenAdd<NameTable>();
  ExpectFindOrAddIsFindThenAdd<OneSlotTable>();
}

}  // namespace
}  // namespace foliweld
