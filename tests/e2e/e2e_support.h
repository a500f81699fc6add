// Support for end-to-end tests: a fresh temporary directory per test, trees of files written
// into it and read back byte for byte, and the real binary run inside it.
#pragma once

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

enum class Stdout { kPipe, kClosed, kPipeClosedEarly };

struct RunOptions {
  Stdout stdout_mode = Stdout::kPipe;
  int timeout_seconds = 30;
  std::vector<std::string> args;  // the arguments after the program's name
};

// Runs the binary (FOLIWELD_BINARY) in directory `dir`, with no arguments unless options give some.
RunResult RunFoliweld(const std::string& dir, const RunOptions& options = {});

}  // namespace foliweld::e2e
