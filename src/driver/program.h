// The program's entry: the order of the phases of a run (banner, index, conversion, summary, and
// what the options add after it).
#pragma once

#include <optional>
#include <string>

#include "host/host.h"
#include "host/system.h"

namespace foliweld {

inline constexpr char kIndexFileName[] = "COMVIND.TXT";
inline constexpr char kTopHelpFileName[] = "COMV.TXT";

// The exit code of a complete run whose depfile cannot be written.
inline constexpr int kDepfileNotWritten = 1;

// What the command line's options ask of a run. None changes the copies; only `quiet` changes
// the console, whose progress lines it drops.
struct RunOptions {
  bool quiet = false;           // no progress lines
  bool list_unmatched = false;  // after the summary, a warning for each unmatched entry
  // The start of the paths that warnings and the depfile name (Runtime::SetPathPrefix).
  std::string path_prefix;
  // The depfile to write after a complete run, a path from the directory the process was
  // started in.
  std::optional<std::string> depfile;
  // The target of the depfile's rule as the build names it; the top-level copy's path if none.
  std::optional<std::string> depfile_target;
};

// Runs the whole program on host: banner, index, conversion, summary, then the list of unmatched
// entries and the depfile when the options ask for them (the depfile through system, which also
// gives the stack). Answers the exit code of a complete run: 0, or kDepfileNotWritten; a run that
// ends early leaves through the host's Exit instead.
int RunProgram(Host& host, System& system, const RunOptions& options = {});

}  // namespace foliweld
