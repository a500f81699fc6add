// Fixture runs of the real binary. Each directory under tests/e2e/cases is one run:
//   tree/      the files laid down in the start directory before the run; the run must leave each
//              of them as it was, but for those that expected/ holds
//   expected/  every file that the run writes, byte for byte: the copies, and an input that the
//              run rewrites, with what it holds after the run; nothing else (none, for a run that
//              writes no file)
//   console    the exact bytes the run writes to standard output
//   exit_code  the process's exit code, as a decimal number
// A mismatch is shown as a line diff with CR and LF written out, so that line ends can be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace foliweld::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kCasesDir = fs::path(FOLIWELD_SOURCE_DIR) / "tests" / "e2e" / "cases";

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kCasesDir, error)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // No case at all is a broken checkout, not a pass: let one run fail on it.
  if (names.empty()) names.push_back("missing_cases_directory");
  return names;
}

// One line of text made readable: CR and LF as \r and \n, other control bytes and bytes
// above 126 as \xNN.
std::string Escape(const std::string& line) {
  std::string out;
  for (unsigned char c : line) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 32 || c > 126) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The text cut after each LF, so that every piece keeps its own line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Expected and actual side by side, line by line: "  " for a line that agrees, "- " for the
// expected line and "+ " for the actual one where they differ.
std::string Diff(const std::string& expected, const std::string& actual) {
  std::vector<std::string> want = Lines(expected);
  std::vector<std::string> got = Lines(actual);
  std::ostringstream out;
  for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    bool have_want = i < want.size();
    bool have_got = i < got.size();
    if (have_want && have_got && want[i] == got[i]) {
      out << "  " << Escape(want[i]) << "\n";
      continue;
    }
    if (have_want) out << "- " << Escape(want[i]) << "\n";
    if (have_got) out << "+ " << Escape(got[i]) << "\n";
  }
  return out.str();
}

// The start directory after a run: every file the run was to write as `written` has it, every
// other input as it was, and no other file; each difference shown.
void ExpectTreeIs(const Tree& inputs, const Tree& written, const Tree& actual) {
  Tree expected = inputs;
  for (const auto& [name, contents] : written) expected[name] = contents;
  for (const auto& [name, contents] : expected) {
    const bool input = written.count(name) == 0;
    auto found = actual.find(name);
    if (found == actual.end()) {
      ADD_FAILURE() << name << (input ? ", an input," : "") << " is missing after the run";
    } else if (found->second != contents) {
      ADD_FAILURE() << name << (input ? ", an input that the run must leave alone," : "")
                    << " differs:\n"
                    << Diff(contents, found->second);
    }
  }
  for (const auto& [name, contents] : actual) {
    if (expected.count(name) == 0) {
      ADD_FAILURE() << name << " was not expected after the run:\n" << Diff("", contents);
    }
  }
}

// The files of a case's expected/: none when it has no expected/, which git cannot keep empty.
Tree Written(const fs::path& dir) {
  const fs::path expected = dir / "expected";
  return fs::exists(expected) ? ReadTree(expected.string()) : Tree();
}

class FixtureTest : public testing::TestWithParam<std::string> {};

TEST_P(FixtureTest, RunMatchesExpectedConsoleExitCodeAndTree) {
  const fs::path dir = kCasesDir / GetParam();
  ASSERT_TRUE(fs::is_directory(dir / "tree")) << dir << " has no tree/";
  ASSERT_TRUE(fs::is_regular_file(dir / "console")) << dir << " has no console file";
  ASSERT_TRUE(fs::is_regular_file(dir / "exit_code")) << dir << " has no exit_code file";
  const std::string exit_text = ReadFile((dir / "exit_code").string());
  ASSERT_FALSE(exit_text.empty() || !std::isdigit(static_cast<unsigned char>(exit_text[0])))
      << "exit_code holds no number";
  const int expected_exit = std::stoi(exit_text);
  const std::string expected_console = ReadFile((dir / "console").string());
  const Tree inputs = ReadTree((dir / "tree").string());
  const Tree written = Written(dir);

  TempDir work;
  WriteTree(work.path(), inputs);
  RunResult result = RunFoliweld(work.path());
  ASSERT_FALSE(result.timed_out);
  ASSERT_EQ(0, result.signal);

  EXPECT_EQ(expected_exit, result.exit_code);
  EXPECT_TRUE(expected_console == result.console) << "console differs:\n"
                                                  << Diff(expected_console, result.console);

  ExpectTreeIs(inputs, written, ReadTree(work.path()));
}

// A help source written the DOS way, written the Linux way: LF line ends and "/" in include
// names. Empty for text with line ends of another shape (a lone CR or LF), which has no twin.
std::optional<std::string> LinuxTwin(const std::string& text) {
  std::string twin;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    bool ended = end != std::string::npos;
    std::string line = text.substr(start, (ended ? end : text.size()) - start);
    if (line.find_first_of("\r\n") != std::string::npos) return std::nullopt;
    std::string head = line.substr(0, 9);
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (head == "!INCLUDE ") std::replace(line.begin() + 9, line.end(), '\\', '/');
    twin += line + (ended ? "\n" : "");
    start = ended ? end + 2 : text.size();
  }
  return twin;
}

// The tree of a case written the Linux way converts to the same copies, with the same console
// and exit code: the include lines of the copies name the copies with "\\" either way.
TEST_P(FixtureTest, TheTreeWrittenTheLinuxWayGivesTheSameCopies) {
  const fs::path dir = kCasesDir / GetParam();
  const Tree tree = ReadTree((dir / "tree").string());
  Tree twin;
  for (const auto& [name, contents] : tree) {
    std::optional<std::string> linux_way = LinuxTwin(contents);
    if (!linux_way) GTEST_SKIP() << name << " has line ends of another shape";
    twin[name] = *linux_way;
  }
  const Tree written = Written(dir);

  TempDir work;
  WriteTree(work.path(), twin);
  RunResult result = RunFoliweld(work.path());
  EXPECT_EQ(std::stoi(ReadFile((dir / "exit_code").string())), result.exit_code);
  const std::string expected_console = ReadFile((dir / "console").string());
  EXPECT_TRUE(expected_console == result.console) << "console differs:\n"
                                                  << Diff(expected_console, result.console);
  ExpectTreeIs(twin, written, ReadTree(work.path()));
}

INSTANTIATE_TEST_SUITE_P(Cases, FixtureTest, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace foliweld::e2e
