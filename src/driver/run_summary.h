// The run summary printed once, after the last help source has been closed.
#pragma once

#include <string_view>

#include "index/run_state.h"

namespace foliweld {

// Counts one entry in UnmatchedCount when its value is a page record that no topic matched and
// its key is not an object key; answers true (go on).
bool CountUnmatched(RunState& run, std::string_view key, TableValue value, NameTable& table);

// copyName: the file-name part of the top-level copy (COMV.NEW).
void PrintRunSummary(RunState& run, std::string_view copyName);

}  // namespace foliweld
