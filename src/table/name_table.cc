#include "table/name_table.h"

#include <cstring>
#include <typeinfo>

#include "base/ascii_case.h"
#include "runtime/heap_policy.h"
#include "runtime/runtime.h"
#include "text/case_fold.h"

namespace foliweld {

uint16_t CreateStatus = 0;

static constexpr uint32_t kValueWidth = sizeof(TableValue);
static constexpr uint32_t kSlotWidth = sizeof(HeapRef);
static constexpr uint16_t kLargestCapacity = 8192;
static constexpr uint16_t kLargestCount = 8000;

bool NameTable::Create(uint16_t slotCount) {
  folded_.Clear();
  Count = 0;
  Slots = kNoBlock;
  Status = 0;
  CreateRoot();
  uint16_t code = 0;
  if (slotCount > kLargestCapacity || slotCount < 8) code = StatusBadSize;
  for (uint16_t copy = slotCount; code == 0 && copy > 1; copy /= 2) {
    if (copy % 2 != 0) code = StatusBadSize;
  }
  if (code == 0) {
    Slots = AllocateBlock(runtime_, slotCount * kSlotWidth);
    if (Slots == kNoBlock) code = StatusNoMemory;
  }
  if (code != 0) {
    Destroy();
    CreateStatus = code;
    return false;
  }
  Capacity = slotCount;
  std::memset(SlotArray(), 0, size_t{slotCount} * kSlotWidth);
  return true;
}

void NameTable::Destroy() {
  if (Slots == kNoBlock) return;
  Clear();
  ReleaseBlock(runtime_, Slots, Capacity * kSlotWidth);
  Slots = kNoBlock;
}

uint16_t NameTable::HashKey(std::string_view key) {
  // h is kept wider than its 16 bits and t is not cut: exclusive or and addition never carry
  // from the high bits into the low ones, and only the low bits make the slot number.
  size_t n = key.size();
  const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
  uint32_t h = static_cast<uint32_t>(n);
  uint32_t a = 0;
  for (size_t j = 0; j < n; ++j) {
    uint32_t x = k[j];
    x = UpcaseAscii(static_cast<uint8_t>(x));  // only a-z: national letters enter unchanged
    h ^= x << 8;
    uint32_t t = ((a << 8) | x) << ((n - j) & 3u);  // (n - i + 1) AND 3 for i = j + 1
    a = (t >> 8) & 0xFFu;
    h += t;
  }
  return static_cast<uint16_t>(h & (Capacity - 1u));
}

bool NameTable::KeysEqual(std::string_view entryKey, std::string_view key) {
  // Keys of different lengths never compare equal; most probes end at that test.
  return entryKey.size() == key.size() && CompareNoCase(entryKey, key) == 1;
}

void NameTable::SetStatus(uint16_t code) { Status = code; }

void NameTable::StoreEntry(uint16_t slot, std::string_view key, TableValue value) {
  uint32_t n = static_cast<uint32_t>(key.size());
  HeapRef entry = AllocateBlock(runtime_, n + 1 + kValueWidth);
  if (entry == kNoBlock) {
    SetStatus(StatusNoRoom);
    return;
  }
  uint8_t* bytes = runtime_.heap().At(entry);
  bytes[0] = static_cast<uint8_t>(n);
  std::memcpy(bytes + 1, key.data(), n);
  std::memcpy(bytes + 1 + n, &value, kValueWidth);
  SlotArray()[slot] = SlotWord(entry, n);
}

void NameTable::FreeEntry(uint16_t slot) {
  HeapRef entry = SlotEntry(SlotArray()[slot]);
  if (entry == kNoBlock) return;
  uint32_t n = runtime_.heap().At(entry)[0];
  ReleaseBlock(runtime_, entry, n + 1 + kValueWidth);
  SlotArray()[slot] = kNoBlock;
  folded_.StandAside();
}

HeapRef* NameTable::SlotArray() { return reinterpret_cast<HeapRef*>(runtime_.heap().At(Slots)); }

std::string_view NameTable::KeyOf(HeapRef entry) {
  const uint8_t* bytes = runtime_.heap().At(entry);
  return std::string_view(reinterpret_cast<const char*>(bytes + 1), bytes[0]);
}

TableValue NameTable::ValueOf(HeapRef entry) {
  const uint8_t* bytes = runtime_.heap().At(entry);
  TableValue value;
  std::memcpy(&value, bytes + 1 + bytes[0], kValueWidth);
  return value;
}

void NameTable::SetValueOf(HeapRef entry, TableValue value) {
  uint8_t* bytes = runtime_.heap().At(entry);
  std::memcpy(bytes + 1 + bytes[0], &value, kValueWidth);
}

uint16_t NameTable::Probe(std::string_view key, bool* found) {
  Heap& heap = runtime_.heap();  // asked once: a full table probes long runs of slots
  const HeapRef* slots = reinterpret_cast<const HeapRef*>(heap.At(Slots));
  uint16_t mask = static_cast<uint16_t>(Capacity - 1);
  uint16_t i = HashKey(key);
  auto key_in = [&heap](HeapRef word) {
    const uint8_t* entry = heap.At(SlotEntry(word));
    return std::string_view(reinterpret_cast<const char*>(entry + 1), entry[0]);
  };
  // A name that a full table lacks is compared with some 70 stored names. A plain table makes
  // its own comparison directly, and passes over a name of another length (which its
  // KeysEqual never takes for equal) on the length kept in the slot. A derived table has each
  // comparison made through its own KeysEqual.
  if (IsPlain()) {
    for (; slots[i] != kNoBlock; i = static_cast<uint16_t>((i + 1) & mask)) {
      if (SlotKeyLength(slots[i]) == key.size() && NameTable::KeysEqual(key_in(slots[i]), key)) {
        *found = true;
        return i;
      }
    }
  } else {
    for (; slots[i] != kNoBlock; i = static_cast<uint16_t>((i + 1) & mask)) {
      if (KeysEqual(key_in(slots[i]), key)) {
        *found = true;
        return i;
      }
    }
  }
  *found = false;
  return i;
}

uint16_t NameTable::FirstEmptySlot(uint16_t from) {
  const HeapRef* slots = SlotArray();
  uint16_t mask = static_cast<uint16_t>(Capacity - 1);
  while (slots[from] != kNoBlock) from = static_cast<uint16_t>((from + 1) & mask);
  return from;
}

// Where a plain table's folded index knows whether the name is stored, the probe would end at the
// stored name or, for a new one, at the first empty slot of the run: the new entry goes there
// without a name compared on the way.
bool NameTable::LocateInIndex(std::string_view key, Place* place) {
  if (!IsPlain() || !folded_.Answer(key, runtime_.heap(), &place->entry, &place->hash)) {
    return false;
  }
  if (place->entry == kNoBlock) place->slot = FirstEmptySlot(HashKey(key));
  return true;
}

void NameTable::Add(std::string_view key, TableValue value) {
  if (Status != 0) return;
  if (key.size() > kMaxLineLength) key = key.substr(0, kMaxLineLength);
  Place place;
  if (!LocateInIndex(key, &place)) {
    bool found;
    place.slot = Probe(key, &found);
    if (found) place.entry = SlotEntry(SlotArray()[place.slot]);
  }
  if (place.entry != kNoBlock) {
    SetStatus(StatusDuplicate);
    return;
  }
  StoreAt(place, key, value);
}

void NameTable::StoreAt(const Place& place, std::string_view key, TableValue value) {
  StoreEntry(place.slot, key, value);
  const HeapRef entry = SlotEntry(SlotArray()[place.slot]);
  if (entry == kNoBlock) return;
  folded_.Note(key, entry, place.hash);
  ++Count;
  if (Capacity == kLargestCapacity) {
    if (Count > kLargestCount) SetStatus(StatusNoRoom);
  } else if (Count * 4u > Capacity * 3u) {
    if (!Grow()) SetStatus(StatusNoRoom);
  }
}

bool NameTable::Find(std::string_view key, TableValue* value) {
  // A plain table answers from its folded index where that knows the answer, which is the one
  // the probe would find; a derived table always probes, with its own operations.
  HeapRef entry;
  FoldedIndex::KeyHash hash;
  if (IsPlain() && folded_.Answer(key, runtime_.heap(), &entry, &hash)) {
    if (entry == kNoBlock) return false;
    *value = ValueOf(entry);
    return true;
  }
  bool found;
  uint16_t slot = Probe(key, &found);
  if (found) *value = ValueOf(SlotEntry(SlotArray()[slot]));
  return found;
}

void NameTable::Update(std::string_view key, TableValue value) {
  HeapRef entry;
  FoldedIndex::KeyHash hash;
  if (IsPlain() && folded_.Answer(key, runtime_.heap(), &entry, &hash)) {
    if (entry != kNoBlock) SetValueOf(entry, value);
    return;
  }
  bool found;
  uint16_t slot = Probe(key, &found);
  if (found) SetValueOf(SlotEntry(SlotArray()[slot]), value);
}

void NameTable::Clear() {
  for (uint32_t i = 0; i < Capacity; ++i) FreeEntry(static_cast<uint16_t>(i));
  Count = 0;
  folded_.Clear();
}

uint16_t NameTable::TakeStatus() {
  uint16_t status = Status;
  Status = 0;
  return status;
}

bool NameTable::Grow() {
  if (Capacity > 4096) return false;
  HeapRef old_slots = Slots;
  uint16_t old_capacity = Capacity;
  Capacity = static_cast<uint16_t>(Capacity * 2);
  HeapRef fresh = AllocateBlock(runtime_, Capacity * kSlotWidth);
  if (fresh == kNoBlock) {
    Capacity = old_capacity;
    return false;
  }
  Slots = fresh;
  HeapRef* slots = SlotArray();
  std::memset(slots, 0, size_t{Capacity} * kSlotWidth);
  const HeapRef* old = reinterpret_cast<const HeapRef*>(runtime_.heap().At(old_slots));
  uint16_t mask = static_cast<uint16_t>(Capacity - 1);
  for (uint32_t j = 0; j < old_capacity; ++j) {
    if (old[j] == kNoBlock) continue;
    uint16_t i = HashKey(KeyOf(SlotEntry(old[j])));
    while (slots[i] != kNoBlock) i = static_cast<uint16_t>((i + 1) & mask);
    slots[i] = old[j];
  }
  ReleaseBlock(runtime_, old_slots, old_capacity * kSlotWidth);
  return true;
}

}  // namespace foliweld
