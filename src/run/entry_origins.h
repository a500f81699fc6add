// Where the page records of the identifier table came from: the number of the index line that
// made each one, for the list of unmatched entries. Kept only when the run is to list them, and
// then in the process's own memory, outside the heap whose figures the summary reports.
#pragma once

#include <cstdint>
#include <vector>

#include "base/heap.h"

namespace foliweld {

class EntryOrigins {
 public:
  // From now on the origin of every page record is kept.
  void Keep();

  // Index line `line` made the page record `ref`. A record made later in the same block (the
  // first was released) takes its place. Nothing unless kept.
  void Note(HeapRef ref, uint32_t line) {
    if (!kept_) return;
    notes_.push_back({ref, line});
    sorted_ = false;
  }
  // The line that made the page record `ref`; 0 for a record of unknown origin.
  uint32_t LineOf(HeapRef ref);

 private:
  struct Origin {
    HeapRef ref;
    uint32_t line;
  };

  bool kept_ = false;
  // In the order noted, a note for each record made; by reference once LineOf has been asked.
  std::vector<Origin> notes_;
  bool sorted_ = true;
};

}  // namespace foliweld
