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

// What the command line's options ask of a run. None changes the copies' bytes; only `quiet` and
// `silent` change the console, whose progress lines the first drops and all of it the second.
struct RunOptions {
  bool quiet = false;           // no progress lines
  bool silent = false;          // nothing at all on standard output
  bool list_unmatched = false;  // after the summary, a warning for each unmatched entry
  bool fatal_warnings = false;  // a complete run that wrote a warning ends with 1
  // The start of the paths that warnings, errors and the depfile name (Runtime::SetPathPrefix),
  // and of the copies' paths when they are written into a directory of their own.
  std::string path_prefix;
  std::optional<std::string> copy_path_prefix;
  // The depfile to write after a complete run, a path from the directory the process was
  // started in.
  std::optional<std::string> depfile;
  // The target of the depfile's rule as the build names it; the top-level copy's path if none.
  std::optional<std::string> depfile_target;
};

// The exit code of a complete run that wrote a warning under --fatal-warnings, or that standard
// error did not take a line of.
inline constexpr int kWarningsOrLostLines = 1;

// Runs the whole program on host: banner, index, conversion, summary, then the list of unmatched
// entries and the depfile when the options ask for them (the depfile through system, which also
// gives the stack). Answers the exit code of a complete run: 0, kDepfileNotWritten or
// kWarningsOrLostLines; a run that ends early leaves through the host's Exit instead.
int RunProgram(Host& host, System& system, const RunOptions& options = {});

}  // namespace foliweld
