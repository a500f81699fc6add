// The depfile: after a complete run, one rule in make's syntax that names the top-level copy as
// its target and every file that the run read as a prerequisite, so that make and ninja convert
// the tree again when the index or any help source changes, an included one too; then a rule
// without prerequisites for each included source, so that make takes one that is gone, with its
// include line, as remade instead of stopping at it (as "gcc -MP" writes them).
//
// Paths are written for make, which both make and ninja read back: a blank as "\ ", "#" as "\#",
// "$" as "$$". A path that one of them cannot read back as the file it names is never written
// (CanBeNamedInMakeRule), nor is a rule over a file of the run itself: either would turn the
// depfile against the build that reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/system.h"
#include "run/run_state.h"

namespace foliweld {

// The paths of a depfile's rule, each whole (the path prefix in front of a file of the run).
struct RulePaths {
  std::string target;
  std::vector<std::string> deps;    // every file read, each once, in the order first read
  std::vector<std::string> others;  // the deps but the index and COMV.TXT, each a rule of its own
};

// Whether make and ninja both read `path`, written as the depfile writes it, back as the file it
// names. Not so for a path that holds
// - a byte below 32 or 127, or one of & ' " * ? ; | < > : = \ % [ ^ ` (make ends a name or a rule
//   at several of them or reads a recipe, a variable, a pattern or a wildcard; ninja ends a name
//   at others; neither has an escape for them that the other reads);
// - "~" at its start (make reads "~" and "~USER" there as a home directory);
// - "(" and ends in ")" (make reads "ARCHIVE(MEMBER)" as a member of an archive);
// - "." and then only upper-case letters and "_" (make reads ".IGNORE:" and the like as its own
//   special targets, which change how the whole build runs).
bool CanBeNamedInMakeRule(std::string_view path);

// "TARGET: DEP DEP ...\n" and then "OTHER:\n" for each of paths.others, every path escaped as the
// header says.
std::string DepfileRule(const RulePaths& paths);

// Writes the rule of the run's files (run.files_read, kept for every file) to `file`, a path from
// the directory the process was started in (System::ReplaceFile). The target is `target` as
// given when there is one, otherwise the top-level copy. Answers 0, or kDepfileNotWritten after
// "foliweld: cannot write FILE: REASON" on standard error, `file` untouched; in this order:
// REASON is "'PATH' cannot be named in a make rule" for the first path of the rule that cannot
// (the target first), "it is a file of the help tree" when `file` is, its links followed, the
// index, a help source or a copy of the run, or the system's text for a write that failed.
int WriteDepfile(RunState& run, System& system, std::string_view file,
                 const std::optional<std::string>& target);

}  // namespace foliweld
