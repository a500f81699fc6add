/*
 * Looks up a record's line; asking never adds an entry.
 */
#include "index/entry_origins.h"

namespace foliweld {

uint32_t EntryOrigins::LineOf(HeapRef ref) const {
  auto found = lines_.find(ref);
  return found == lines_.end() ? 0 : found->second;
}

}  // namespace foliweld
