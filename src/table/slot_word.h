// A slot of the name table and of its folded index: the heap reference of a name's entry in the
// low three bytes (the heap is smaller than 2^24 bytes) and a byte about the name in the top one
// (its key length in the table, a tag of its folded hash in the index), so that a probe can pass
// over most names without reaching their entries. 0 is an empty slot.
#pragma once

#include <cstdint>

#include "base/heap.h"

namespace foliweld {

static_assert(kHeapBudget < (1u << 24), "a slot keeps a heap reference in three bytes");

inline constexpr uint32_t SlotWord(HeapRef entry, uint32_t top) { return entry | top << 24; }
inline constexpr HeapRef SlotEntry(uint32_t word) { return word & 0x00FFFFFFu; }
inline constexpr uint32_t SlotTop(uint32_t word) { return word >> 24; }

}  // namespace foliweld
