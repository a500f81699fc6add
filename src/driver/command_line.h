// The program's command line. Without options the program converts the help tree of its start
// directory; the options change where it runs, what it shows and what it tells afterwards (see
// the usage, kUsage), or ask for the usage or the version instead of a run, which then touches
// no file. A command line that the program cannot take is refused with one line on standard
// error, before anything is read or written.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/program.h"
#include "host/host.h"
#include "host/system.h"

namespace foliweld {

// The exit code of a command line that the program refuses, of a directory that cannot be entered
// or made, and of a standard output that is a file the run reads.
inline constexpr int kBadArguments = 2;

// What a command line asks for. "--help" wins over "--version", which wins over a run.
struct CommandLine {
  bool help = false;
  bool version = false;
  // -C: the directories to enter, one after another, each from the one before ("-C A -C B" runs
  // in A/B; an absolute B alone).
  std::vector<std::string> directories;
  std::optional<std::string> output;  // -o: the directory the copies are written into
  RunOptions run;                     // with the path prefixes of `directories` and `output`
};

// Parses args (the arguments after the program's name) into *line. Answers the empty text when
// they are good, otherwise the line that refuses them (without its line end): it names the first
// argument that is wrong, left to right, and points to "--help". An option given again is taken
// again: a flag as once, -C as one more directory, another value option with its last value.
std::string ParseCommandLine(std::span<const char* const> args, CommandLine* line);

// How paths from a start directory entered as `dir` are named from the directory the process
// was started in: dir and one "/" ("help/" for "help" and "help//"); "/" for the root; nothing
// for "." (or "./"), so that the paths are those of a run without -C.
std::string PathPrefixOf(std::string_view dir);
// The same for directories entered one after another: each prefix after the one before, but
// for an absolute directory, which starts afresh.
std::string PathPrefixOf(std::span<const std::string> dirs);

// Acts on args, running the program on host and system, and answers the process's exit code;
// version is the program's version, shown by "--version".
int RunCommandLine(Host& host, System& system, std::span<const char* const> args,
                   std::string_view version);

}  // namespace foliweld
