// A run inside a build, on the real binary in temporary trees: the error line that every early end
// leaves on standard error, -s, the copies written into a directory of their own (-o), options
// given again, a standard output that is a file the run reads, names that match more than one
// file, --fatal-warnings, a dumb terminal and a standard error that takes no line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace foliweld::e2e {
namespace {

namespace fs = std::filesystem;

// The paths of the tree's files whose names end in ".NEW".
std::vector<std::string> CopyPaths(const std::string& dir) {
  std::vector<std::string> copies;
  for (const auto& [name, contents] : ReadTree(dir)) {
    if (name.ends_with(".NEW")) copies.push_back(name);
  }
  return copies;
}

// The last line of text, without its line end.
std::string LastLine(const std::string& text) {
  const std::string body = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  return body.substr(body.rfind('\n') + 1);
}

const Tree kHelpTree = {
    {"help/COMVIND.TXT", "Alpha 12\r\nBeta 13\r\n"},
    {"help/COMV.TXT", "!TOPIC 1 Alpha\r\nText.\r\n!INCLUDE topics\\more.txt\r\n"},
    {"help/Topics/More.txt", "!TOPIC 2 Beta\r\nMore.\r\n"},
};

// --- Errors on standard error ----------------------------------------------------------------

// Each way a run ends early repeats its last words as one line on standard error, the last one
// there, naming where it points: the include line of an included file, the file of a failed read
// or write, or the run. Standard output can be sent away (-q > log) without losing them.
TEST(ErrorLineTest, EveryEarlyEndLeavesItsLineOnStandardError) {
  std::string index_8001;
  for (int i = 0; i < 8001; ++i) index_8001 += "Name" + std::to_string(i) + " 1\r\n";
  const std::string cut(300, 'c');
  std::string big;
  for (int i = 0; i < 6000; ++i) big += "A line of a large help source\r\n";
  struct Case {
    const char* label;
    Tree tree;
    uint64_t file_bytes;  // ulimit -f; 0 for none
    int exit_code;
    std::string line;  // the error line; a "Runtime error NNN at " one is held to its start
  };
  const Case cases[] = {
      {"a missing include, below -C",
       {{"help/COMVIND.TXT", "Alpha 12\r\n"},
        {"help/COMV.TXT", "!INCLUDE sub/a.txt\r\n"},
        {"help/Sub/A.txt", "!TOPIC 1 Alpha\r\n" + cut + "\r\n!INCLUDE sub\\gone.txt\r\n"}},
       0,
       255,
       "help/Sub/A.txt:3: error: Unable to Open C:\\SUB\\GONE.TXT; Error=2"},
      {"a missing index",
       {{"help/COMV.TXT", "x\r\n"}},
       0,
       255,
       "foliweld: error: Unable to open COMVIND.TXT"},
      {"a copy past the file size limit",
       {{"help/COMVIND.TXT", "Alpha 12\r\n"},
        {"help/COMV.TXT", "!INCLUDE big.txt\r\n"},
        {"help/Big.txt", big}},
       65536,
       101,
       "help/BIG.NEW: error: Runtime error 101 at "},
      {"a full identifier table",
       {{"help/COMVIND.TXT", index_8001}, {"help/COMV.TXT", "x\r\n"}},
       0,
       203,
       "foliweld: error: Runtime error 203 at "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    TempDir dir;
    WriteTree(dir.path(), k.tree);
    RunOptions options;
    options.args = {"-q", "-C", "help"};
    options.limits.file_bytes = k.file_bytes;
    options.stdout_mode = Stdout::kFile;
    options.stdout_file = "log";
    const RunResult result = RunFoliweld(dir.path(), options);
    EXPECT_EQ(k.exit_code, result.exit_code);
    const std::string last = LastLine(result.errors);
    EXPECT_EQ(0u, last.find(k.line)) << result.errors;
    // The console's last words, without their line end, are the line's message.
    const std::string console = ReadFile(dir.path() + "/log");
    const std::string words = LastLine(console.substr(0, console.size() - 1));
    EXPECT_EQ(words.substr(0, words.size() - 1), last.substr(last.find(": error: ") + 9));
  }
  // A warning of the run comes before its error line.
  TempDir dir;
  WriteTree(dir.path(), cases[0].tree);
  const RunResult warned = RunWith(dir.path(), {"-q", "-C", "help"});
  EXPECT_EQ(
      "help/Sub/A.txt:2: warning: line longer than 255 characters cut\n"
      "help/Sub/A.txt:3: error: Unable to Open C:\\SUB\\GONE.TXT; Error=2\n",
      warned.errors);
}

// --- -s ----------------------------------------------------------------------------------------

// -s writes nothing to standard output, however the run ends; everything else is as without it.
// The usage and the version are no run: -s leaves them shown.
TEST(SilentTest, NothingReachesStandardOutputAndAllElseStays) {
  const Tree stops = {{"help/COMVIND.TXT", "Alpha 12\r\n"},
                      {"help/COMV.TXT", "!INCLUDE none.txt\r\n"}};
  for (const Tree& tree : {kHelpTree, stops}) {
    TempDir plain_dir;
    TempDir silent_dir;
    WriteTree(plain_dir.path(), tree);
    WriteTree(silent_dir.path(), tree);
    const RunResult plain = RunWith(plain_dir.path(), {"-C", "help", "--depfile", "d"});
    const RunResult silent = RunWith(silent_dir.path(), {"-s", "-C", "help", "--depfile", "d"});
    EXPECT_FALSE(plain.console.empty());
    EXPECT_EQ("", silent.console);
    EXPECT_EQ(plain.exit_code, silent.exit_code);
    EXPECT_EQ(plain.errors, silent.errors);
    EXPECT_EQ(ReadTree(plain_dir.path()), ReadTree(silent_dir.path()));
  }
  TempDir dir;
  RunOptions closed;
  closed.args = {"--silent"};
  closed.stdout_mode = Stdout::kClosed;
  WriteTree(dir.path(), {{"COMVIND.TXT", "Alpha 12\r\n"}, {"COMV.TXT", "x\r\n"}});
  EXPECT_EQ(0, RunFoliweld(dir.path(), closed).exit_code) << "nothing to write, nothing to fail";
  EXPECT_EQ(0u, RunWith(dir.path(), {"-s", "--help"}).console.find("Usage: foliweld"));
}

// --- -o DIR ------------------------------------------------------------------------------------

// The copies go below DIR, in the directories of their sources as spelt on disk, made where
// missing; the start directory gets none; the console and the copies' bytes are as beside the
// sources. DIR is a path from where the program was started, whatever -C says.
TEST(OutputDirTest, CopiesGoBelowTheDirectoryInTheirSourcesDirectories) {
  TempDir beside;
  TempDir apart;
  WriteTree(beside.path(), kHelpTree);
  WriteTree(apart.path(), kHelpTree);
  const RunResult plain = RunWith(beside.path(), {"-C", "help"});
  const RunResult result =
      RunWith(apart.path(), {"-C", "help", "-o", "build/out", "--depfile", "build/COMV.d"});
  ASSERT_EQ(0, result.exit_code) << result.errors;
  // The depfile's target is the copy in DIR; its sources are the tree's.
  EXPECT_EQ(0u,
            ReadFile(apart.path() + "/build/COMV.d")
                .find("build/out/COMV.NEW: help/COMVIND.TXT help/COMV.TXT help/Topics/More.txt\n"));
  EXPECT_EQ(plain.console, result.console);
  EXPECT_EQ("", result.errors);
  EXPECT_EQ((std::vector<std::string>{"build/out/COMV.NEW", "build/out/Topics/MORE.NEW"}),
            CopyPaths(apart.path()));
  EXPECT_FALSE(fs::exists(apart.path() + "/help/COMV.NEW"));
  const Tree copies = ReadTree(apart.path());
  const Tree plain_copies = ReadTree(beside.path());
  EXPECT_EQ(plain_copies.at("help/COMV.NEW"), copies.at("build/out/COMV.NEW"));
  EXPECT_EQ(plain_copies.at("help/Topics/MORE.NEW"), copies.at("build/out/Topics/MORE.NEW"));
  struct stat made;
  ASSERT_EQ(0, stat((apart.path() + "/build/out/Topics").c_str(), &made));
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(0777u & ~mask, made.st_mode & 0777u);
}

// Below DIR a directory is found as a create finds names: its own spelling, else the first that
// folds alike; never through a link, whose create then fails with Error=3.
TEST(OutputDirTest, DirectoriesBelowItAreFoundByTheNameRulesAndNeverThroughALink) {
  TempDir dir;
  WriteTree(dir.path(), kHelpTree);
  fs::create_directories(dir.path() + "/out/topics");
  RunResult folded = RunWith(dir.path(), {"-q", "-C", "help", "-o", "out"});
  EXPECT_EQ(0, folded.exit_code) << folded.errors;
  EXPECT_TRUE(fs::exists(dir.path() + "/out/topics/MORE.NEW"));
  EXPECT_FALSE(fs::exists(dir.path() + "/out/Topics"));

  TempDir linked;
  WriteTree(linked.path(), kHelpTree);
  fs::create_directories(linked.path() + "/elsewhere");
  fs::create_directories(linked.path() + "/out");
  fs::create_directory_symlink("../elsewhere", linked.path() + "/out/Topics");
  RunResult refused = RunWith(linked.path(), {"-q", "-C", "help", "-o", "out"});
  EXPECT_EQ(255, refused.exit_code);
  EXPECT_EQ("help/COMV.TXT:3: error: Unable to Open C:\\TOPICS\\MORE.NEW; Error=3\n",
            refused.errors);
  EXPECT_TRUE(fs::is_empty(linked.path() + "/elsewhere"));
}

// A directory that cannot be made stops the run before anything is read or written.
TEST(OutputDirTest, ADirectoryThatCannotBeMadeStopsTheRunFirst) {
  struct Case {
    std::string dir;
    std::string reason;
  };
  const Case cases[] = {{"help/COMV.TXT/out", "Not a directory"},
                        {"", "No such file or directory"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dir);
    TempDir dir;
    WriteTree(dir.path(), kHelpTree);
    RunResult result = RunWith(dir.path(), {"-C", "help", "-o", k.dir});
    EXPECT_EQ(2, result.exit_code);
    EXPECT_EQ("foliweld: cannot create directory '" + k.dir + "': " + k.reason + "\n",
              result.errors);
    EXPECT_EQ("", result.console);
    EXPECT_EQ(kHelpTree, ReadTree(dir.path()));
  }
}

// The refusals of copies in use hold in DIR too: a copy that is standard output's file.
TEST(OutputDirTest, ACopyInDirThatIsStandardOutputsFileIsInUse) {
  TempDir dir;
  WriteTree(dir.path(), kHelpTree);
  fs::create_directories(dir.path() + "/out");
  RunOptions options;
  options.args = {"-C", "help", "-o", "out"};
  options.stdout_mode = Stdout::kFile;
  options.stdout_file = "out/COMV.NEW";
  const RunResult result = RunFoliweld(dir.path(), options);
  EXPECT_EQ(255, result.exit_code);
  EXPECT_EQ("foliweld: error: Unable to convert C:\\COMV.TXT: C:\\COMV.NEW is in use\n",
            result.errors);
}

// --- Options given again -----------------------------------------------------------------------

// -C A -C B runs in A/B, and the paths of warnings lead through both.
TEST(RepeatedOptionsTest, DirectoriesOneAfterAnotherLeadThePaths) {
  TempDir dir;
  WriteTree(dir.path(), {{"a/b/COMVIND.TXT", "Alpha 12\r\n"},
                         {"a/b/COMV.TXT", std::string(300, 'x') + "\r\n"}});
  RunResult result = RunWith(dir.path(), {"-q", "-C", "a", "-q", "-C", "b"});
  EXPECT_EQ(0, result.exit_code);
  EXPECT_EQ("a/b/COMV.TXT:1: warning: line longer than 255 characters cut\n", result.errors);
  EXPECT_TRUE(fs::exists(dir.path() + "/a/b/COMV.NEW"));
}

// --- Standard output that the run reads --------------------------------------------------------

// Standard output that is the index or COMV.TXT is refused before anything is written: appended
// to (">>") or opened for reading and writing ("1<>"), the file stays as it was.
TEST(ConsoleOnInputTest, StandardOutputThatIsAFileTheRunReadsIsRefused) {
  struct Case {
    const char* file;
    int flags;
    const char* shown;
  };
  const Case cases[] = {{"COMVIND.TXT", O_WRONLY | O_APPEND, "COMVIND.TXT"},
                        {"comv.txt", O_RDWR, "COMV.TXT"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    TempDir dir;
    const Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"}, {"comv.txt", "!TOPIC 1 Alpha\r\n"}};
    WriteTree(dir.path(), tree);
    RunOptions options;
    options.args = {"-s"};
    options.stdout_mode = Stdout::kFile;
    options.stdout_file = k.file;
    options.stdout_flags = k.flags;
    const RunResult result = RunFoliweld(dir.path(), options);
    EXPECT_EQ(2, result.exit_code);
    EXPECT_EQ(std::string("foliweld: standard output is '") + k.shown + "', a file the run reads\n",
              result.errors);
    EXPECT_EQ(tree, ReadTree(dir.path()));
  }
}

// --- Names that match more than one file -------------------------------------------------------

// A name that reaches its file only by folding, among entries that fold alike, uses the first of
// them in byte order and says so once per open or create, at the include line (the index, in its
// first pass only, and COMV.TXT at the run).
TEST(AmbiguousNameTest, EachOpenOrCreateThatChoseAmongFilesSaysWhich) {
  TempDir dir;
  WriteTree(dir.path(), {{"help/comvind.txt", "Alpha 12\r\n"},
                         {"help/Comvind.txt", "Beta 13\r\n"},
                         {"help/COMV.TXT", "!include More.Txt\r\n!INCLUDE sub/x.txt\r\n"},
                         {"help/more.txt", "more\r\n"},
                         {"help/More.txt", "More\r\n"},
                         {"help/Sub/X.TXT", "x\r\n"},
                         {"help/sub/X.TXT", "y\r\n"}});
  RunResult result = RunWith(dir.path(), {"-q", "-C", "help"});
  EXPECT_EQ(0, result.exit_code);
  EXPECT_EQ(
      "foliweld: warning: 'COMVIND.TXT' matches more than one file; 'help/Comvind.txt' is used\n"
      "help/COMV.TXT:1: warning: 'C:\\MORE.TXT' matches more than one file; 'help/More.txt' is "
      "used\n"
      "help/COMV.TXT:2: warning: 'C:\\SUB\\X.TXT' matches more than one file; 'help/Sub/X.TXT' is "
      "used\n"
      "help/COMV.TXT:2: warning: 'C:\\SUB\\X.NEW' matches more than one file; 'help/Sub/X.NEW' is "
      "used\n",
      result.errors);
  EXPECT_TRUE(fs::exists(dir.path() + "/help/Sub/X.NEW"));
  EXPECT_EQ(1, RunWith(dir.path(), {"-q", "-C", "help", "--fatal-warnings"}).exit_code);
}

// --- Exit codes of complete runs ---------------------------------------------------------------

// A complete run that wrote a warning ends with 1 under --fatal-warnings; one whose standard error
// did not take a line (closed, or a full disk) ends with 1 all the same, its depfile written.
TEST(CompleteRunTest, WarningsUnderFatalWarningsAndLostLinesEndWithOne) {
  const Tree cut = {{"COMVIND.TXT", "Alpha 12\r\nBeta 13\r\n"},
                    {"COMV.TXT", "!TOPIC 1 Alpha\r\n" + std::string(300, 'c') + "\r\n"}};
  struct Case {
    const char* label;
    std::vector<std::string> args;
    Stderr stderr_mode;
    int exit_code;
  };
  const Case cases[] = {
      {"a warning", {}, Stderr::kFile, 0},
      {"a warning, fatal", {"--fatal-warnings"}, Stderr::kFile, 1},
      {"an unmatched entry, fatal", {"--fatal-warnings", "--unmatched"}, Stderr::kFile, 1},
      {"standard error closed", {}, Stderr::kClosed, 1},
      {"standard error full", {}, Stderr::kFull, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    TempDir dir;
    WriteTree(dir.path(), cut);
    RunOptions options;
    options.args = k.args;
    options.args.insert(options.args.end(), {"-q", "--depfile", "COMV.d"});
    options.stderr_mode = k.stderr_mode;
    const RunResult result = RunFoliweld(dir.path(), options);
    EXPECT_EQ(k.exit_code, result.exit_code);
    EXPECT_TRUE(fs::exists(dir.path() + "/COMV.d"));
  }
  TempDir dir;
  WriteTree(dir.path(), {{"COMVIND.TXT", "Alpha 12\r\n"}, {"COMV.TXT", "!TOPIC 1 Alpha\r\n"}});
  RunOptions closed;
  closed.args = {"--fatal-warnings"};
  closed.stderr_mode = Stderr::kClosed;
  EXPECT_EQ(0, RunFoliweld(dir.path(), closed).exit_code) << "no line, nothing lost";
}

// --- Terminals ---------------------------------------------------------------------------------

// A terminal that its user calls dumb gets no erase; standard error on a terminal shows the bytes
// of a name that would act on it as "?".
TEST(TerminalOutputTest, ADumbTerminalGetsNoEraseAndStandardErrorShowsNoEscape) {
  const Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"}, {"COMV.TXT", "!INCLUDE esc\x1b[2J.txt\r\n"}};
  for (const char* term : {"TERM=xterm", "TERM=dumb", "TERM=", "TERM"}) {
    SCOPED_TRACE(term);
    TempDir dir;
    WriteTree(dir.path(), tree);
    RunOptions options;
    options.stdout_mode = Stdout::kTerminal;
    options.stderr_mode = Stderr::kTerminal;
    options.environment = {term};
    const RunResult result = RunFoliweld(dir.path(), options);
    EXPECT_EQ(255, result.exit_code);
    const bool erases = std::string(term) == "TERM=xterm";
    EXPECT_EQ(erases, result.console.find("\x1b[K") != std::string::npos) << result.console;
    EXPECT_NE(std::string::npos,
              result.console.find("COMV.TXT:1: error: Unable to Open C:\\ESC?[2J.TXT; Error=2\n"))
        << result.console;
    std::string rest = result.console;
    for (size_t at; (at = rest.find("\x1b[K")) != std::string::npos;) rest.erase(at, 3);
    EXPECT_EQ(std::string::npos, rest.find('\x1b')) << "no escape but the erases";
  }
}

}  // namespace
}  // namespace foliweld::e2e
