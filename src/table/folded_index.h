// A plain name table's shortcut for look-ups: the stored names without national characters
// (0x80 to 0xA5, whose upper-case images the country sets) indexed by their folded text.
//
// Two such names are the same name exactly when their texts with "a" to "z" folded are equal,
// and then they also have the same home slot in the table. So while no name with a national
// character of the same length is stored, a look-up of such a name has one possible answer, and
// the index finds it without the probe's walk along the run of occupied slots (some 70 slots in
// a full table, for a name that it lacks). A name that leaves the table makes the index stand
// aside until the table is empty again.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>

#include "base/heap.h"

namespace foliweld {

class FoldedIndex {
 public:
  // The index's slots are taken from the system once, outside the program's heap, whose figures
  // they must not change; where they cannot be had, the index answers nothing and the table
  // probes.
  FoldedIndex();
  ~FoldedIndex();
  FoldedIndex(const FoldedIndex&) = delete;
  FoldedIndex& operator=(const FoldedIndex&) = delete;

  // The folded hash of a key, once it is taken: an add that asked the index first notes the name
  // with it, so that the key is hashed once.
  struct KeyHash {
    uint64_t hash = 0;
    bool national = false;  // the key has a national character
    bool taken = false;
  };

  // Forgets every name: the table is empty.
  void Clear();
  // Notes a stored name and the block that holds it (key length, key characters, value); hash is
  // the key's, when taken.
  void Note(std::string_view key, HeapRef entry, const KeyHash& hash);
  // A stored name has left the table.
  void StandAside() { aside_ = true; }
  // True when the index knows the answer to a look-up of key; *entry is then the block of the
  // stored name that is the same name, or kNoBlock when there is none. *hash gets the key's hash
  // when it is taken.
  bool Answer(std::string_view key, Heap& heap, HeapRef* entry, KeyHash* hash) const;

 private:
  static constexpr uint32_t kSlots = 16384;  // twice the table's largest capacity

  // SlotWord of each entry with the top byte of its folded hash as the tag; 0 when empty. kSlots
  // of them, or none.
  uint32_t* slots_;
  std::bitset<256> national_lengths_;  // lengths of stored names with a national character
  uint32_t count_ = 0;
  bool aside_ = false;
};

}  // namespace foliweld
