#include "run/entry_origins.h"

#include <algorithm>

namespace foliweld {

// Room for a note of every name that the identifier table takes, and as many released records.
static constexpr size_t kNotesReserved = 16384;

void EntryOrigins::Keep() {
  kept_ = true;
  notes_.reserve(kNotesReserved);
}

uint32_t EntryOrigins::LineOf(HeapRef ref) {
  auto by_ref = [](const Origin& a, const Origin& b) { return a.ref < b.ref; };
  if (!sorted_) {
    // Stable: of the notes of one block, the last made stays last.
    std::stable_sort(notes_.begin(), notes_.end(), by_ref);
    sorted_ = true;
  }
  auto after = std::upper_bound(notes_.begin(), notes_.end(), Origin{ref, 0}, by_ref);
  if (after == notes_.begin() || (after - 1)->ref != ref) return 0;
  return (after - 1)->line;
}

}  // namespace foliweld
