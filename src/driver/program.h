// The program's entry and the state of one run: the identifier table, the counters that the
// summary reports, the topic bias, and the free memory measured at start.
#pragma once

#include <cstdint>

#include "driver/runtime.h"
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
};

inline constexpr char kIndexFileName[] = "COMVIND.TXT";
inline constexpr char kTopHelpFileName[] = "COMV.TXT";

// Runs the whole program on host: banner, index, conversion, summary. Answers the exit code of a
// complete run (0); a run that ends early leaves through the host's Exit instead.
int RunProgram(Host& host);

}  // namespace foliweld
