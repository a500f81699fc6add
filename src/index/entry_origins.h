// Where the page records of the identifier table came from: the number of the index line that
// made each one, for the list of unmatched entries. Kept only when the run is to list them, and
// then in the process's own memory, outside the heap whose figures the summary reports.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "host/heap.h"

namespace foliweld {

class EntryOrigins {
 public:
  // From now on the origin of every page record is kept.
  void Keep() { kept_ = true; }
  bool kept() const { return kept_; }

  // Index line `line` made the page record `ref`; a record made later in the same block (the
  // first was released) takes its place. Nothing unless kept.
  void Note(HeapRef ref, uint32_t line) {
    if (kept_) lines_[ref] = line;
  }
  // The line that made `ref`; 0 for a record of unknown origin.
  uint32_t LineOf(HeapRef ref) const;

 private:
  bool kept_ = false;
  std::unordered_map<HeapRef, uint32_t> lines_;
};

}  // namespace foliweld
