// Support for end-to-end tests: a fresh temporary directory per test, trees of files written
// into it and read back byte for byte, and the real binary run inside it.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace foliweld::e2e {

using test_support::TempDir;

// Relative path ("SUB/MORE.TXT") to contents, for every regular file below a directory.
using Tree = std::map<std::string, std::string>;

Tree ReadTree(const std::string& root);
void WriteTree(const std::string& root, const Tree& tree);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);

struct RunResult {
  int exit_code = -1;      // the process's exit code; -1 when it ended by a signal
  int signal = 0;          // the signal that ended it, if any
  std::string console;     // everything it wrote to standard output
  std::string errors;      // everything it wrote to standard error
  bool timed_out = false;  // killed after the time limit
};

// Standard output: a pipe read at once; closed; a pipe whose reader has gone before the run; a
// small non-blocking pipe whose reader waits before it reads, and then reads slowly; a terminal
// (a pseudo-terminal in raw mode, so that the bytes arrive as written); the file
// RunOptions::stdout_file, as "> FILE" in a shell opens it.
enum class Stdout { kPipe, kClosed, kPipeClosedEarly, kSlowNonBlockingPipe, kTerminal, kFile };

// Limits that the run starts under, as ulimit sets them (the soft limit); 0 leaves one as it is.
struct Limits {
  uint64_t open_files = 0;        // ulimit -n
  uint64_t memory_bytes = 0;      // ulimit -v, in bytes
  uint64_t file_bytes = 0;        // ulimit -f, in bytes
  uint64_t stack_bytes = 0;       // ulimit -S -s, in bytes
  uint64_t stack_hard_bytes = 0;  // ulimit -H -s, in bytes
};

// Standard error: a file read back after the run (RunResult::errors); closed; /dev/full, which
// takes no byte; the terminal of standard output (Stdout::kTerminal only), whose bytes then come
// with the console's.
enum class Stderr { kFile, kClosed, kFull, kTerminal };

struct RunOptions {
  Stdout stdout_mode = Stdout::kPipe;
  Stderr stderr_mode = Stderr::kFile;
  // The environment of the run: these variables set ("TERM=dumb") or, given without "=", unset.
  std::vector<std::string> environment;
  int timeout_seconds = 30;
  std::vector<std::string> args;  // the arguments after the program's name
  Limits limits;
  int uid = -1;  // when set, the run is made by this user, with the group of the same number
  std::string stdout_file;  // Stdout::kFile: a path from the run's directory
  // How Stdout::kFile opens it: "> FILE" as the default, "O_WRONLY | O_APPEND" for ">> FILE",
  // "O_RDWR" for "1<> FILE".
  int stdout_flags = O_WRONLY | O_CREAT | O_TRUNC;
  std::string program;  // when set, the program that runs instead of the binary
};

// Runs the binary (FOLIWELD_BINARY), or options.program, in directory `dir`, with no arguments
// unless options give some, in a process that has standard input, output and error open and no
// other descriptor.
RunResult RunFoliweld(const std::string& dir, const RunOptions& options = {});
// RunFoliweld with these arguments and every other option as default.
RunResult RunWith(const std::string& dir, std::vector<std::string> args);

// The path of the program `name` in a directory of PATH; empty when none has it.
std::string FindOnPath(const std::string& name);

}  // namespace foliweld::e2e
