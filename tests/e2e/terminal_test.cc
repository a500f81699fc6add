// The screen that a run leaves on a real terminal. The progress line of an included file is
// written over its includer's; on a terminal each progress text erases the rest of the line, so
// that a shorter text leaves no tail of a longer one. The run goes inside tmux, on a
// pseudo-terminal of its own, on a private tmux server that the test starts and kills.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace foliweld::e2e {
namespace {

// Runs a shell command; answers what it wrote to standard output.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status) *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int result = pclose(pipe);
  if (status) *status = result;
  return output;
}

bool TmuxIsInstalled() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A tmux server on a socket of its own, in a directory of its own, with no configuration but
// its own; killed at the end.
class TmuxServer {
 public:
  explicit TmuxServer(const std::string& dir)
      : socket_(dir + "/tmux.socket"), config_(dir + "/tmux.conf") {
    // The pane stays after the program has ended, so that its screen and status can be read.
    WriteFile(config_, "set -g remain-on-exit on\n");
  }
  ~TmuxServer() { Run("kill-server >/dev/null 2>&1"); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  std::string Run(const std::string& arguments, int* status = nullptr) {
    return Shell("env -u TMUX tmux -S " + socket_ + " -f " + config_ + " " + arguments, status);
  }

 private:
  std::string socket_;
  std::string config_;
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The line of the console that holds `label`, as the piped run wrote it.
std::string FigureLine(const std::string& console, const std::string& label) {
  size_t at = console.find(label + "\r\n");
  if (at == std::string::npos) return "(no " + label + ")";
  size_t start = console.rfind('\n', at);
  return console.substr(start + 1, at + label.size() - start - 1);
}

TEST(TerminalTest, EachFileLeavesOneCleanLineWithItsFinalCount) {
  if (!TmuxIsInstalled()) GTEST_SKIP() << "tmux is not installed: no terminal to run on";
  // B.TXT's label is three characters shorter than COMV.TXT's, over which it is written.
  const Tree tree = {
      {"COMVIND.TXT", "Alpha 12\r\nBeta 30\r\n"},
      {"COMV.TXT", "!TOPIC 1 Alpha\r\nAlpha text.\r\n!INCLUDE sub\\b.txt\r\nEnd\r\n"},
      {"SUB/B.TXT", "!TOPIC 2 Beta\r\nBeta text.\r\n"},
  };
  TempDir work;
  TempDir tmux_dir;
  WriteTree(work.path(), tree);

  // The same run on a pipe: the console bytes carry no terminal sequence, and give the memory
  // figures that the screen must show.
  RunResult piped = RunFoliweld(work.path());
  ASSERT_EQ(0, piped.exit_code);
  EXPECT_EQ(std::string::npos, piped.console.find('\x1b'));
  const Tree copies = ReadTree(work.path());

  TmuxServer tmux(tmux_dir.path());
  // The exit status goes to a file of its own: tmux does not always learn the status of a pane
  // whose terminal closed first, above all on a loaded machine.
  const std::string status_file = tmux_dir.path() + "/status";
  int status = 0;
  tmux.Run("new-session -d -s run -x 120 -y 50 -c " + work.path() + " \"sh -c '" + FOLIWELD_BINARY +
               "; echo $? >" + status_file + ".part; mv " + status_file + ".part " + status_file +
               "'\"",
           &status);
  ASSERT_EQ(0, status) << "tmux could not start a session";

  std::string pane;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (true) {
    pane = tmux.Run("list-panes -t run -F '#{pane_dead}'");
    bool ended = pane == "1\n" && !ReadFile(status_file).empty();
    if (ended || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ("1\n", pane) << "the run did not end";
  ASSERT_EQ("0\n", ReadFile(status_file)) << "the run ended with another status";

  // The whole of the pane, its history included; the screen ends where tmux reports the end.
  std::vector<std::string> screen;
  for (const std::string& line : LinesOf(tmux.Run("capture-pane -p -S - -t run"))) {
    if (line.rfind("Pane is dead", 0) == 0) break;
    screen.push_back(line);
  }
  while (!screen.empty() && screen.back().empty()) screen.pop_back();

  const std::vector<std::string> expected = {
      "FOLIWELD - Add manual page info to QUIKTIP files for Comvanta",
      "Based on Brannock's FOLIMARK for Tessalux",
      "",
      "Loading Identifiers:",
      "         3   COMVIND.TXT",
      "",
      "Converting Help files:",
      "         3          B.TXT -> B.NEW",
      "         5       COMV.TXT -> COMV.NEW",
      "",
      "Summary:",
      "         2  Identifiers",
      "         0  Qualified identifiers",
      "         0  Object or unit names",
      FigureLine(piped.console, "  Bytes used for identifiers"),
      FigureLine(piped.console, "  Bytes left"),
      "         0  Unmatched dictionary entries",
      "",
      "Now run TIPBUILD COMV.NEW",
  };
  EXPECT_EQ(expected, screen);
  // The terminal run wrote the same copies as the piped one.
  EXPECT_EQ(copies, ReadTree(work.path()));
}

}  // namespace
}  // namespace foliweld::e2e
