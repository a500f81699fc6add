// A large, realistic help tree for measuring and testing whole runs: an identifier index of
// about 7000 lines (identifiers named once, and ambiguous ones named on several lines with their
// objects) and a top-level COMV.TXT that includes a few hundred help sources kept in mixed-case
// directories up to four levels deep. The help sources hold topics that match, ambiguous topics
// resolved by Object.Name references in their text, comma-form topics, bias directives, old
// manual page blocks, comments and ordinary lines of 20 to 100 characters.
//
// The same options always give the same bytes. The index and the shape of the tree (directories,
// file names, which file includes which) depend on the seed and the file count only; the size
// changes how many lines each file holds, so two sizes of one tree differ in lines alone.
#pragma once

#include <cstdint>
#include <string>

namespace foliweld::bench {

struct TreeOptions {
  uint64_t help_bytes = 50000000;  // about this many bytes of help sources in total
  int files = 200;                 // included help sources (COMV.TXT not counted)
  uint64_t seed = 1;
};

struct TreeStats {
  int files = 0;            // help sources, COMV.TXT included
  int directories = 0;      // directories below the root
  uint64_t help_bytes = 0;  // bytes of every help source
  uint64_t help_lines = 0;  // lines of every help source
  int index_lines = 0;
  int table_keys = 0;       // keys that the index puts into the identifier table
  uint32_t heap_bytes = 0;  // heap that the loaded index and the deepest include take
  int include_depth = 0;    // deepest include nesting (COMV.TXT is 0)
};

// Writes the tree below root, which is created when it does not exist; files of the same names
// are replaced. Returns what it wrote. Throws std::runtime_error when a file cannot be written
// or when the options would give an index that the identifier table cannot hold.
TreeStats GenerateTree(const std::string& root, const TreeOptions& options);

}  // namespace foliweld::bench
