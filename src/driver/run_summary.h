// The run summary printed once, after the last help source has been closed, and the list of the
// entries that it counts as unmatched.
#pragma once

#include <string_view>

#include "run/run_state.h"

namespace foliweld {

// Counts one entry in UnmatchedCount when its value is a page record that no topic matched and
// its key is not an object key; answers true (go on).
bool CountUnmatched(RunState& run, std::string_view key, TableValue value, NameTable& table);

// copyName: the file-name part of the top-level copy (COMV.NEW).
void PrintRunSummary(RunState& run, std::string_view copyName);

// Writes "PATH:LINE: warning: no topic for KEY" on standard error for each entry that the summary
// counts as unmatched, in the order of the index lines that made their page records (LINE).
// REQUIRES: run.origins was kept while the index was loaded.
void ListUnmatched(RunState& run);

}  // namespace foliweld
