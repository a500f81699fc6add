// The options of a run, on the real binary in temporary trees: -C and the paths it gives, -q, the
// warnings for cut lines, --unmatched and --depfile. Each is held against the run without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace foliweld::e2e {
namespace {

// The copies that a run wrote: every file of the tree whose name ends in ".NEW".
Tree CopiesIn(const std::string& dir) {
  // Keys stay relative to `dir`, so a copy in the help directory is looked up as "COMV.NEW" when
  // `dir` ends in "/help". The suffix test is case-sensitive.
  Tree copies;
  for (const auto& [name, contents] : ReadTree(dir)) {
    if (name.ends_with(".NEW")) copies[name] = contents;
  }
  return copies;
}

// A figure of the summary: the number in the ten columns before `label`.
long Figure(const std::string& console, const std::string& label) {
  // The line end belongs to the search, so a label that only begins a longer line is not taken.
  // Callers pass the label with its two leading blanks: in "         4  Unmatched dictionary
  // entries" the ten columns before it are "         4", which gives 4. A missing label, or one
  // with fewer than ten bytes before it, gives -1.
  size_t at = console.find(label + "\r\n");
  if (at == std::string::npos || at < 10) return -1;
  return std::strtol(console.substr(at - 10, 10).c_str(), nullptr, 10);
}

// Counts line ends, so a last line without one is not counted.
size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// --- The command line ----------------------------------------------------------------------

TEST(OptionsTest, ArgumentLinesAreTakenOrRefusedWhole) {
  // Several -C add up: "." and then "help" enters help, while "help" twice asks for help/help,
  // which the tree lacks. Short options may share one dash, and a lone "--" is accepted where an
  // operand after it is not.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{"-q", "-C", "help"}, 0},
      {{"-qChelp"}, 0},
      {{"--directory=help", "--quiet", "--unmatched", "--"}, 0},
      {{"-C", "help/", "--depfile", "deps.d", "--unmatched"}, 0},
      {{"-Chelp", "x"}, 2},
      {{"-Chelp", "--", "x"}, 2},
      {{"-qChelp", "-q"}, 0},
      {{"-C", ".", "-q", "-C", "help", "-q"}, 0},
      {{"-C", "help", "--directory", "help"}, 2},  // help/help
      {{"-Chelp", "--depfile"}, 2},
      {{"-Chelp", "--quiet=1"}, 2},
      {{"-Chelp", "--colour"}, 2},
      {{"-C", "nowhere"}, 2},
  };
  for (const Case& k : cases) {
    std::string label;
    for (const std::string& arg : k.args) label += arg + " ";
    SCOPED_TRACE(label);
    TempDir dir;
    // The only index entry has its topic, so even the rows with --unmatched must leave standard
    // error empty.
    const Tree tree = {{"help/COMVIND.TXT", "Alpha 12\r\n"},
                       {"help/COMV.TXT", "!TOPIC 1 Alpha\r\n"}};
    WriteTree(dir.path(), tree);
    RunResult result = RunWith(dir.path(), k.args);
    EXPECT_EQ(k.exit_code, result.exit_code);
    if (k.exit_code == 0) {
      EXPECT_EQ(1u, CopiesIn(dir.path() + "/help").count("COMV.NEW"));
      EXPECT_EQ("", result.errors);
    } else {
      // The whole tree is compared, not just the copies, so a dependency file or any other stray
      // file would show as well.
      EXPECT_EQ(tree, ReadTree(dir.path())) << "nothing written";
      EXPECT_EQ("", result.console);
      EXPECT_EQ(1u, Lines(result.errors)) << result.errors;
      EXPECT_EQ(0u, result.errors.find("foliweld: ")) << result.errors;
    }
  }
  TempDir dir;
  RunResult missing = RunWith(dir.path(), {"-q", "--directory", "nowhere"});
  EXPECT_EQ("foliweld: cannot change to directory 'nowhere': No such file or directory\n",
            missing.errors);
  // A -C that cannot be entered from the one before it is named as its own -C gave it.
  std::filesystem::create_directory(dir.path() + "/help");
  // The directory made above lets the first -C succeed, so the error can only come from the
  // second.
  RunResult second = RunWith(dir.path(), {"-C", "help", "-C", "more"});
  EXPECT_EQ("foliweld: cannot change to directory 'more': No such file or directory\n",
            second.errors);
}

// --- -q ------------------------------------------------------------------------------------

// Whether a part of a console line, between lone CRs, is a progress text: a counter in ten
// columns, three blanks and a label.
bool IsProgressText(const std::string& part) {
  // Fourteen is ten columns, three blanks and at least one character of label. The size is tested
  // first because compare() throws when its start lies beyond the end of the string. A summary
  // line such as "         2  Identifiers" has only two blanks after its number, so it is not
  // taken for progress.
  if (part.size() < 14 || part.compare(10, 3, "   ") != 0) return false;
  const size_t digits = part.find_first_not_of(' ');
  // Ten blank columns without a digit are no counter; a part of nothing but blanks gives npos and
  // ends here too.
  if (digits >= 10) return false;
  for (size_t i = digits; i < 10; ++i) {
    if (part[i] < '0' || part[i] > '9') return false;
  }
  return true;
}

// The console output with the progress taken out: every progress text and lone CR, and every
// line that held nothing else, its line end too.
std::string WithoutProgress(const std::string& console) {
  std::string kept;
  size_t from = 0;
  while (from < console.size()) {
    // The CR of a CR LF pair ends the line and never counts as a lone one. Output that stops
    // without a line end is handled as a last line and gets none added.
    size_t end = console.find("\r\n", from);
    const bool ended = end != std::string::npos;
    if (!ended) end = console.size();
    const std::string line = console.substr(from, end - from);
    std::string text;  // the line without its progress
    bool progress = false;
    for (size_t part = 0;;) {
      const size_t cr = line.find('\r', part);
      // With no further CR the length is npos, which takes the rest of the line.
      const std::string piece = line.substr(part, cr == std::string::npos ? cr : cr - part);
      if (IsProgressText(piece)) {
        progress = true;
      } else {
        text += piece;
      }
      if (cr == std::string::npos) break;
      progress = true;  // a lone CR
      part = cr + 1;
    }
    // A line of "\r", a counter text, "\r" and another counter text leaves `text` empty with
    // `progress` set, so it goes together with its line end. A line that was blank from the start
    // has no progress and is kept, as the quiet run shows it too.
    if (!progress || !text.empty()) kept += text + (ended ? "\r\n" : "");
    from = ended ? end + 2 : end;
  }
  return kept;
}

TEST(OptionsTest, QuietRunShowsAllButTheProgress) {
  std::string long_source;
  for (int k = 0; k < 450; ++k) long_source += "Line " + std::to_string(k) + " of the text.\r\n";
  std::string big;
  // 900 lines of 100 bytes make 90,000 bytes, so a copy of this file runs past the 65,536 allowed
  // in the last case. The 450 lines of `long_source` come to 10,240 bytes and stay well below that
  // limit.
  for (int k = 0; k < 900; ++k) big += std::string(98, 'b') + "\r\n";
  struct Case {
    const char* what;
    Tree tree;
    int exit_code;
    uint64_t file_bytes;  // ulimit -f; 0: none
  } cases[] = {
      {"a complete run",
       {{"COMVIND.TXT", "Alpha 12\r\nBeta 13\r\n"},
        {"COMV.TXT", "!TOPIC 1 Alpha\r\n" + long_source + "!INCLUDE part.txt\r\nEnd\r\n"},
        {"PART.TXT", long_source + "!TOPIC 2 Beta\r\n"}},
       0,
       0},
      {"a run that ends with a message",
       {{"COMVIND.TXT", "Alpha 12\r\n"}, {"COMV.TXT", long_source + "!INCLUDE missing.txt\r\n"}},
       255,
       0},
      {"a run that stops with a runtime error",
       {{"COMVIND.TXT", "Alpha 12\r\n"},
        {"COMV.TXT", long_source + "!INCLUDE big.txt\r\n"},
        {"BIG.TXT", big}},
       101,
       65536},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each run gets a fresh copy of the tree, so neither finds the other's output.
    TempDir plain_dir;
    TempDir quiet_dir;
    WriteTree(plain_dir.path(), k.tree);
    WriteTree(quiet_dir.path(), k.tree);
    RunOptions plain_options;
    plain_options.limits.file_bytes = k.file_bytes;
    // Copied after the limit is set, so that the two runs differ in -q alone.
    RunOptions quiet_options = plain_options;
    quiet_options.args = {"-q"};
    RunResult plain = RunFoliweld(plain_dir.path(), plain_options);
    RunResult quiet = RunFoliweld(quiet_dir.path(), quiet_options);
    EXPECT_EQ(k.exit_code, plain.exit_code);
    EXPECT_EQ(k.exit_code, quiet.exit_code);
    EXPECT_EQ(WithoutProgress(plain.console), quiet.console);
    // Without this floor the comparison above would also hold if neither run had shown any
    // progress. At least 401 bytes must have gone.
    EXPECT_LT(quiet.console.size() + 400, plain.console.size()) << "progress was taken out";
    // For the two runs that fail, this also compares whatever they had written by then.
    EXPECT_EQ(ReadTree(plain_dir.path()), ReadTree(quiet_dir.path()));
    EXPECT_EQ(plain.errors, quiet.errors) << "the error line of a run that ends early stays";
  }
}

// --- Cut lines -----------------------------------------------------------------------------

TEST(OptionsTest, CutLinesAreReportedWithTheirPathsOnDisk) {
  const std::string longest(255, 'x');
  const Tree tree = {
      {"help/Comvind.txt", "Alpha 12\r\nBeta 13\r\nGamma " + longest + "\r\nDelta 14\r\n"},
      {"help/COMV.TXT", "!TOPIC 1 Alpha\r\n" + longest + "\r\n!include sub/intro.txt\r\n" +
                            "!INCLUDE SUB\\INTRO.TXT\r\n" + longest + "yz\r\n"},
      {"help/Sub/Intro.txt", "First\n" + std::string(1000, 'i') + "\nLast\n"},
  };
  auto warnings = [](const std::string& prefix) {
    const std::string cut = ": warning: line longer than 255 characters cut\n";
    return prefix + "Comvind.txt:3" + cut + prefix + "Sub/Intro.txt:2" + cut + prefix +
           "Sub/Intro.txt:2" + cut + prefix + "COMV.TXT:5" + cut;
  };
  TempDir inside;
  WriteTree(inside.path(), tree);
  RunResult in_help = RunWith(inside.path() + "/help", {});
  EXPECT_EQ(0, in_help.exit_code);
  EXPECT_EQ(warnings(""), in_help.errors);
  // The prefix is the directory as it was given, with exactly one slash at its end: "help//" is
  // reduced to "help/", while the "./" of "./help" stays.
  struct Case {
    const char* dir;
    const char* prefix;
  } cases[] = {{"help", "help/"}, {"help//", "help/"}, {"./help", "./help/"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dir);
    TempDir above;
    WriteTree(above.path(), tree);
    RunResult from_above = RunWith(above.path(), {"-C", k.dir});
    EXPECT_EQ(0, from_above.exit_code);
    EXPECT_EQ(warnings(k.prefix), from_above.errors);
    // Only the warnings carry the prefix; console and copies must match those of the run started
    // inside the directory.
    EXPECT_EQ(in_help.console, from_above.console);
    EXPECT_EQ(ReadTree(inside.path()), ReadTree(above.path()));
  }
  TempDir dot;
  WriteTree(dot.path(), tree);
  // "." adds no prefix, not even "./".
  EXPECT_EQ(warnings(""), RunWith(dot.path() + "/help", {"-C", "."}).errors);
}

// --- --unmatched ---------------------------------------------------------------------------

const char kUnmatchedIndex[] =
    "; name (object) page\r\n"  // 1
    "Reset (TPort) 20\r\n"      // 2  TPort.Reset, from the second pass
    "Alpha 11\r\n"              // 3  named once
    "Reset (TQueue) 41\r\n"     // 4  TQueue.Reset, matched by a topic
    "Beta (TPort) 12\r\n"       // 5  named once, matched by a topic
    "Line#Status 14\r\n"        // 6  named once: "Line Status"
    "\r\n"                      // 7
    "Reset (TModem) 57\r\n"     // 8  TModem.Reset
    "Gamma. 3\r\n"              // 9  a key that ends like an object's is never counted
    "reset (tport) 99\r\n";     // 10 the same qualified name again: refused

const char kUnmatchedHelp[] =
    "!TOPIC 1 Beta\r\n"
    "!TOPIC 2 Reset,TQueue\r\n"
    "!TOPIC 3 Reset\r\n"
    "No qualified name here.\r\n";

TEST(OptionsTest, UnmatchedEntriesAreListedInTheOrderOfTheirLines) {
  const Tree tree = {{"help/comvind.txt", kUnmatchedIndex}, {"help/COMV.TXT", kUnmatchedHelp}};
  TempDir plain_dir;
  WriteTree(plain_dir.path(), tree);
  // The reference run starts inside the directory and without the option; the listed one enters it
  // by -C, which puts "help/" before the warnings but must not alter the console.
  RunResult plain = RunWith(plain_dir.path() + "/help", {});
  ASSERT_EQ(0, plain.exit_code) << plain.console;
  TempDir dir;
  WriteTree(dir.path(), tree);
  RunResult listed = RunWith(dir.path(), {"--unmatched", "-C", "help"});
  ASSERT_EQ(0, listed.exit_code);
  EXPECT_EQ(
      "help/comvind.txt:2: warning: no topic for TPort.Reset\n"
      "help/comvind.txt:3: warning: no topic for Alpha\n"
      "help/comvind.txt:6: warning: no topic for Line Status\n"
      "help/comvind.txt:8: warning: no topic for TModem.Reset\n",
      listed.errors);
  // Ties the list to the summary: four warnings, so the figure must be 4. Should the label be
  // missing, Figure gives -1, which no count of lines equals.
  EXPECT_EQ(Figure(listed.console, "  Unmatched dictionary entries"),
            static_cast<long>(Lines(listed.errors)));
  EXPECT_EQ(plain.console, listed.console) << "the summary's figures stay";
  EXPECT_EQ(ReadTree(plain_dir.path()), ReadTree(dir.path()));
  EXPECT_EQ("", plain.errors);

  // A run that ends early lists nothing.
  TempDir stopped;
  WriteTree(stopped.path(), {{"COMVIND.TXT", kUnmatchedIndex},
                             {"COMV.TXT", std::string(kUnmatchedHelp) + "!INCLUDE none.txt\r\n"}});
  RunResult early = RunWith(stopped.path(), {"--unmatched"});
  EXPECT_EQ(255, early.exit_code);
  EXPECT_EQ("COMV.TXT:5: error: Unable to Open C:\\NONE.TXT; Error=2\n", early.errors)
      << "no warning, only the error line";
}

// --- --depfile -----------------------------------------------------------------------------

const Tree kDepTree = {
    {"my help/COMVIND.TXT", "Alpha 12\r\n"},
    {"my help/COMV.TXT",
     "!TOPIC 1 Alpha\r\n!include sub dir\\part one.txt\r\n"
     "!INCLUDE a#b$c.txt\r\n!include Sub Dir/Part One.txt\r\n"},
    {"my help/Sub Dir/Part One.txt", "Part\r\n"},
    {"my help/A#b$c.txt", "Other\r\n"},
    {"out/deps.d", "old rule\n"},
};

TEST(OptionsTest, DepfileNamesEveryFileReadOnceAsMakeReadsIt) {
  TempDir dir;
  WriteTree(dir.path(), kDepTree);
  // The dependency file's path is taken from the start directory although -C follows: the result
  // is looked for in out, beside "my help".
  RunResult result = RunWith(dir.path(), {"-q", "--depfile=out/deps.d", "-C", "my help"});
  ASSERT_EQ(0, result.exit_code) << result.errors;
  EXPECT_EQ("", result.errors);
  Tree after = ReadTree(dir.path());
  EXPECT_EQ(
      "my\\ help/COMV.NEW: my\\ help/COMVIND.TXT my\\ help/COMV.TXT"
      " my\\ help/Sub\\ Dir/Part\\ One.txt my\\ help/A\\#b$$c.txt\n"
      "my\\ help/Sub\\ Dir/Part\\ One.txt:\nmy\\ help/A\\#b$$c.txt:\n",
      after["out/deps.d"]);
  EXPECT_EQ(1u, ReadTree(dir.path() + "/out").size()) << "no file left beside it";

  // Without -C the paths lead from the start directory, and "." gives the same.
  for (std::vector<std::string> args : {std::vector<std::string>{"--depfile", "../out/deps.d"},
                                        {"-C.", "--depfile", "../out/deps.d"}}) {
    // The first argument is enough to tell the two rows apart.
    SCOPED_TRACE(args[0]);
    TempDir inside;
    WriteTree(inside.path(), kDepTree);
    ASSERT_EQ(0, RunWith(inside.path() + "/my help", args).exit_code);
    EXPECT_EQ(
        "COMV.NEW: COMVIND.TXT COMV.TXT Sub\\ Dir/Part\\ One.txt A\\#b$$c.txt\n"
        "Sub\\ Dir/Part\\ One.txt:\nA\\#b$$c.txt:\n",
        ReadTree(inside.path())["out/deps.d"]);
  }
}

TEST(OptionsTest, DepfileStaysAsItWasUnlessTheRunIsComplete) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {"a help source missing", {"-C", "my help", "--depfile", "out/deps.d"}, 255},
      {"an argument refused", {"-C", "my help", "--depfile", "out/deps.d", "x"}, 2},
      {"a directory that cannot be entered", {"-C", "nowhere", "--depfile", "out/deps.d"}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    Tree tree = kDepTree;
    // The missing include makes the first row end with 255; the other two end with 2 in spite of
    // it.
    tree["my help/COMV.TXT"] += "!INCLUDE missing.txt\r\n";
    WriteTree(dir.path(), tree);
    EXPECT_EQ(k.exit_code, RunWith(dir.path(), k.args).exit_code);
    // The tree starts with this old text, so a file emptied, rewritten or deleted would fail here.
    // A deleted one would read as an empty string from the map.
    EXPECT_EQ("old rule\n", ReadTree(dir.path())["out/deps.d"]);
  }
}

TEST(OptionsTest, DepfileThatCannotBeWrittenEndsWithOneAfterCompleteCopies) {
  // The reference for what a complete run leaves, made without --depfile.
  TempDir plain_dir;
  WriteTree(plain_dir.path(), kDepTree);
  RunResult plain = RunWith(plain_dir.path(), {"-C", "my help"});
  ASSERT_EQ(0, plain.exit_code);
  TempDir dir;
  WriteTree(dir.path(), kDepTree);
  // The tree has no directory "no dir", and the run must not create it: the comparison of the
  // trees below would show it.
  RunResult result = RunWith(dir.path(), {"-C", "my help", "--depfile", "no dir/deps.d"});
  // The status differs from the 2 of a refused command line and the 255 of a run that ends with a
  // message, because here the copies have been written.
  EXPECT_EQ(1, result.exit_code);
  EXPECT_EQ("foliweld: cannot write no dir/deps.d: No such file or directory\n", result.errors);
  EXPECT_EQ(plain.console, result.console);
  EXPECT_EQ(ReadTree(plain_dir.path()), ReadTree(dir.path())) << "the copies are complete";
}

}  // namespace
}  // namespace foliweld::e2e
