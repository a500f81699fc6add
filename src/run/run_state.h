// The state of one run that outlives a single file: the identifier table, the counters that the
// summary reports, the topic bias, the free memory measured at start, and what the run tells
// about its files after the summary (the files read, the origins of the page records). StartRun
// sets it up, the index loader fills it, the conversion reads the table and stamps its page
// records, the summary reports it.
#pragma once

#include <cstdint>

#include "run/entry_origins.h"
#include "run/files_read.h"
#include "runtime/runtime.h"
#include "table/name_table.h"

namespace foliweld {

struct RunState {
  explicit RunState(Runtime& rt) : runtime(rt), IdentTable(rt) {}

  Runtime& runtime;
  NameTable IdentTable;
  uint16_t IdentCount = 0;      // distinct identifier names of the index
  uint16_t QualifiedCount = 0;  // second-pass lines naming an ambiguous identifier and an object
  uint16_t ObjectCount = 0;     // distinct object names
  uint16_t UnmatchedCount = 0;  // entries with a page record that no topic matched
  int16_t TopicBias = 0;        // added to every topic number
  uint32_t StartFree = 0;       // free memory before the table was created
  // Lines that pass unchanged are copied whole from the input buffer; off only in tests that hold
  // the line loop against that copy.
  bool whole_line_copy = true;
  FilesRead files_read;
  EntryOrigins origins;  // kept when the run lists its unmatched entries
};

// The slots of the identifier table: room for the 8000 names that it takes.
inline constexpr uint16_t kIdentTableSlots = 8192;

// The start-up of a run, up to the loading of the index: StartRuntime, StartFree measured, and
// IdentTable created with kIdentTableSlots slots. A heap too small for the table's slot array
// stops the run with runtime error 203.
void StartRun(RunState& run);

}  // namespace foliweld
