// The depfile: after a complete run, one rule in make's syntax that names the top-level copy as
// its target and every file that the run read as a prerequisite, so that make and ninja convert
// the tree again when the index or any help source changes, an included one too.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/system.h"
#include "run/run_state.h"

namespace foliweld {

// "TARGET: DEP DEP ...\n", target as the user names it and each DEP being prefix and then a path
// from the list, written for make: a blank as "\ ", "#" as "\#", "$" as "$$".
std::string DepfileRule(std::string_view target, std::string_view prefix,
                        std::span<const std::string> deps);

// Writes the rule of the run's files (run.files_read, kept for every file) to `file`, a path from
// the directory the process was started in, through a new file renamed over it. Answers 0, or
// kDepfileNotWritten after "foliweld: cannot write FILE: REASON" on standard error; `file` is
// then as it was.
int WriteDepfile(RunState& run, System& system, std::string_view file);

}  // namespace foliweld
