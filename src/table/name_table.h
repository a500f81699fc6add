// A hash table with open addressing and linear probing from names (texts of up to 255
// characters, compared without regard to letter case) to a 4-byte value that it copies in and
// out and never interprets. Each name is stored once, in the letter case of the add that stored
// it, in a heap block of its own: key length, key characters, value (n + 5 bytes). A slot holds
// the entry's reference with the key length in its top byte (see SlotWord), so that a probe
// passes over names of another length without reaching their entries.
//
// An add does not return its outcome: it leaves a status code in the table (Status), which the
// caller takes with TakeStatus after every add. While a code is pending, adds are refused.
// Hashing, comparing, storing, releasing and status reporting go through the six virtual
// operations, so a derived table can replace any of them.
#pragma once

#include <cstdint>
#include <string_view>
#include <typeinfo>

#include "base/heap.h"
#include "table/folded_index.h"
#include "table/slot_word.h"

namespace foliweld {

class Runtime;

inline constexpr uint16_t StatusNoMemory = 8;
inline constexpr uint16_t StatusBadSize = 8501;
inline constexpr uint16_t StatusNoRoom = 10008;
inline constexpr uint16_t StatusDuplicate = 28000;

// The code of the last failed creation (8 or 8501); 0 after a successful one.
extern uint16_t CreateStatus;

// The root type of the name table: no fields; creating it clears CreateStatus.
class RootObject {
 public:
  RootObject() = default;
  virtual ~RootObject() = default;

 protected:
  // Creating the root part: CreateStatus := 0.
  void CreateRoot() { CreateStatus = 0; }
};

using TableValue = uint32_t;  // all zero means "no value"

// A slot's top byte holds the length of its key.
inline size_t SlotKeyLength(uint32_t word) { return SlotTop(word); }

class NameTable : public RootObject {
 public:
  explicit NameTable(Runtime& runtime) : runtime_(runtime) {}
  ~NameTable() override = default;
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  // Makes the table ready with slotCount slots (a power of two from 8 to 8192). Answers false,
  // with CreateStatus 8501 (bad size) or 8 (no memory), when it fails; the table must not be
  // used then.
  bool Create(uint16_t slotCount);

  virtual void Destroy();
  virtual uint16_t HashKey(std::string_view key);
  virtual bool KeysEqual(std::string_view entryKey, std::string_view key);
  virtual void SetStatus(uint16_t code);
  virtual void StoreEntry(uint16_t slot, std::string_view key, TableValue value);
  virtual void FreeEntry(uint16_t slot);

  // Stores key with value unless a status is pending; the outcome is left in Status.
  void Add(std::string_view key, TableValue value);
  // True when key is stored, and then *value is set; otherwise *value is left alone.
  bool Find(std::string_view key, TableValue* value);
  // Find, and where key is not stored, Add of key with the value make() answers, which is asked
  // before the entry is made: with the key looked up once.
  template <typename MakeValue>
  bool FindOrAdd(std::string_view key, TableValue* value, MakeValue&& make) {
    Place place;
    if (Status != 0 || !LocateInIndex(key, &place)) {
      if (Find(key, value)) return true;
      Add(key, make());
      return false;
    }
    if (place.entry != kNoBlock) {
      *value = ValueOf(place.entry);
      return true;
    }
    StoreAt(place, key, make());
    return false;
  }
  // Replaces the value of a stored key; does nothing for an absent key.
  void Update(std::string_view key, TableValue value);
  // Calls visitor(key, value, table) for each stored name in slot order; the walk stops when
  // the visitor answers false.
  template <typename TableVisitor>
  void ForEach(TableVisitor&& visitor) {
    for (uint32_t i = 0; i < Capacity; ++i) {
      HeapRef entry = SlotEntry(SlotArray()[i]);
      if (entry != kNoBlock && !visitor(KeyOf(entry), ValueOf(entry), *this)) return;
    }
  }
  void Clear();
  uint16_t TakeStatus();
  // Doubles the slot array; false at 8192 slots or when memory is short.
  bool Grow();

  uint16_t Capacity = 0;
  uint16_t Count = 0;
  HeapRef Slots = kNoBlock;
  uint16_t Status = 0;

 private:
  HeapRef* SlotArray();
  std::string_view KeyOf(HeapRef entry);
  TableValue ValueOf(HeapRef entry);
  void SetValueOf(HeapRef entry, TableValue value);
  // What one look-up of a key found: its stored entry, or where a new one goes.
  struct Place {
    HeapRef entry = kNoBlock;  // the stored name's entry; kNoBlock when the key is new
    uint16_t slot = 0;         // for a new key, the slot it goes into
    FoldedIndex::KeyHash hash;
  };
  // Where key is, or goes, as a plain table's folded index tells it; false when the index does
  // not know. REQUIRES: key holds at most kMaxLineLength characters.
  bool LocateInIndex(std::string_view key, Place* place);
  // The rest of an add of a key that is not stored, in place.slot.
  void StoreAt(const Place& place, std::string_view key, TableValue value);
  // Slot of key, or the first empty slot of its run; *found tells which.
  uint16_t Probe(std::string_view key, bool* found);
  // The first empty slot from `from` on, the last slot followed by slot 0.
  uint16_t FirstEmptySlot(uint16_t from);
  // The program's own table, not a derived one: it may take the shortcuts of its folded index,
  // which answer as its own operations do.
  bool IsPlain() const { return typeid(*this) == typeid(NameTable); }

  Runtime& runtime_;
  FoldedIndex folded_;  // the look-ups of a plain table; see Find
};

}  // namespace foliweld
