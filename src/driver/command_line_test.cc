/*
 * Checks the command line from the parsing of its words up to the exit code, without a real
 * process or file tree. Tests of the whole path go through CommandLineRun, which hands the words
 * to RunCommandLine on a fake host and a fake system and then looks at what these recorded. Tests
 * of the parser alone call ParseCommandLine or PathPrefixOf directly and compare the options or
 * the prefix they give. Faults such as a console that fails or a directory that cannot be made are
 * set on the fakes before Run, since the run takes place inside that call.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "support/fake_system.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

// A help tree on the fake host and one command line run in it.
struct CommandLineRun {
  FakeHost host;
  FakeSystem system;
  // No test expects -1, so a case that forgets to call Run fails on its exit code.
  int exit_code = -1;

  CommandLineRun() {
    // The smallest tree that converts completely: one index entry, and one topic for that same
    // name. Tests that need a warning put another COMV.TXT in its place before they call Run.
    host.AddFile("COMVIND.TXT", "Alpha 12\r\n");
    host.AddFile("COMV.TXT", "!TOPIC 1 Alpha\r\n");
  }
  // The words are those after the program's name; ParseCommandLine puts "foliweld" in front
  // itself. The version "9.8" is made up here, and the version test expects to get it back.
  CommandLineRun& Run(std::vector<const char*> args) {
    exit_code = test_support::ExitCodeOf([&] { return RunCommandLine(host, system, args, "9.8"); });
    return *this;
  }
  // Nothing read, nothing written: no copy made, no file asked for, no directory entered.
  bool TouchedNothing() const {
    // These three signs do not include the directory of -o or the depfile. A test that cares about
    // those has to ask copy_directory() or replaced_files() besides.
    return !host.HasFile("COMV.NEW") && host.read_sizes().empty() &&
           system.start_directory().empty();
  }
};

// An empty line is a full run in the start directory: nothing is entered, no copy directory is
// made, and the copy lies beside its source.
TEST(CommandLineTest, NoArgumentsConvertTheTree) {
  CommandLineRun c;
  c.Run({});
  EXPECT_EQ(0, c.exit_code);
  EXPECT_TRUE(c.host.HasFile("COMV.NEW"));
  EXPECT_EQ("", c.host.errors());
}

TEST(CommandLineTest, HelpAndVersionTellAndTouchNoFile) {
  // --help wins over --version, and both over a run, whatever else the line asks for.
  for (std::vector<const char*> args : std::vector<std::vector<const char*>>{
           {"--help"}, {"-h"}, {"--version", "-h"}, {"-q", "-C", "nowhere", "--help"}}) {
    // The first word is enough to tell the four lines apart in a failure message.
    SCOPED_TRACE(args[0]);
    CommandLineRun c;
    c.Run(args);
    EXPECT_EQ(0, c.exit_code);
    // In the line with "-C nowhere" the directory is parsed and stored, but RunCommandLine answers
    // the usage before it enters any directory, so the fake system has none recorded.
    EXPECT_TRUE(c.TouchedNothing());
    const std::string& usage = c.host.console();
    // Position 0 and not merely "found": nothing may come before the usage on the console.
    EXPECT_EQ(0u, usage.find("Usage: foliweld [OPTION]...\n"));
    for (const char* part : {"COMVIND.TXT", "COMV.TXT", ".NEW", "--directory", "--output",
                             "--quiet", "--silent", "--unmatched", "--depfile", "--depfile-target",
                             "--fatal-warnings", "Exit codes:", "255", "203", "man foliweld"}) {
      EXPECT_NE(std::string::npos, usage.find(part)) << part;
    }
    // Within 79 columns, as a terminal of 80 shows it.
    for (size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos;
         start = end + 1) {
      // The length leaves out the line end, so 79 is the longest text that passes. The loop
      // measures lines that end in a line feed; text after the last one would go unmeasured, so
      // the usage has to keep its final "\n".
      EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    }
    EXPECT_EQ("", c.host.errors());
  }
  CommandLineRun v;
  // "-Cx" carries its value attached and is a good option, so the line parses; the version is then
  // answered ahead of the step that would enter x.
  v.Run({"--unmatched", "--version", "-Cx"});
  EXPECT_EQ(0, v.exit_code);
  EXPECT_EQ("foliweld 9.8\n", v.host.console());
  EXPECT_TRUE(v.TouchedNothing());
}

// An answer that cannot be written ends the process with the console's error number, and
// nothing follows it: no runtime error report, no file touched.
TEST(CommandLineTest, AnAnswerThatCannotBeWrittenGivesTheWriteErrorAsExitCode) {
  for (const char* option : {"--help", "--version"}) {
    for (uint16_t error : {kErrInvalidHandle, kErrDiskFull, kErrWriteFault}) {
      SCOPED_TRACE(std::string(option) + ", error " + std::to_string(error));
      CommandLineRun c;
      // Has to come before Run, because the answer is written within that call. Each round builds
      // a new CommandLineRun, so one error number cannot carry over to the next.
      c.host.FailConsole(1, error);
      c.Run({option});
      // The error number reaches the exit code unchanged: Tell returns what WriteAnswer gave, and
      // RunCommandLine passes it on.
      EXPECT_EQ(error, c.exit_code);
      EXPECT_EQ("", c.host.console());
      EXPECT_EQ("", c.host.errors());
      EXPECT_TRUE(c.TouchedNothing());
    }
  }
}

// Turns a table's nullptr into "option not given". An empty text stays a given value, which keeps
// "-o ''" distinct from no -o. Without this step a nullptr would be taken for a C string in the
// comparison.
std::optional<std::string> Given(const char* value) {
  if (value == nullptr) return std::nullopt;
  return value;
}

TEST(CommandLineTest, GoodLinesGiveTheirOptions) {
  // Several rows fix how getopt_long divides words. In "--depfile -q" the second word is the
  // value, so quiet stays false; in "-C -- -q" the "--" is the value of -C and does not end the
  // options, so quiet is true. "--dir" and "--unm" each fit one long option and are taken for it,
  // while "--depfile" is an exact name and wins although "--depfile-target" begins with it too.
  struct Case {
    std::vector<const char*> args;
    bool help, version, quiet, unmatched;
    std::vector<std::string> directories;
    const char* depfile;  // nullptr: none
    // The joined prefix of the directories. For "a/", "." and "b" the parts are "a/", nothing and
    // "b/", which give "a/b/"; an absolute "/srv/b" clears what came before it. ".." is kept as
    // written, so "a" and ".." give "a/../".
    const char* prefix;
    // Comes last and has a default, so that rows without a target can leave it out.
    const char* depfile_target = nullptr;
  } cases[] = {
      {{}, false, false, false, false, {}, nullptr, ""},
      {{"-q"}, false, false, true, false, {}, nullptr, ""},
      {{"--quiet", "--unmatched"}, false, false, true, true, {}, nullptr, ""},
      {{"-C", "help"}, false, false, false, false, {"help"}, nullptr, "help/"},
      {{"-Chelp/"}, false, false, false, false, {"help/"}, nullptr, "help/"},
      {{"-qChelp"}, false, false, true, false, {"help"}, nullptr, "help/"},
      {{"-qC", "my help", "--unmatched"},
       false,
       false,
       true,
       true,
       {"my help"},
       nullptr,
       "my help/"},
      {{"--directory=a/b", "--depfile=x.d"}, false, false, false, false, {"a/b"}, "x.d", "a/b/"},
      {{"--directory", ".", "--depfile", "-q"}, false, false, false, false, {"."}, "-q", ""},
      {{"--dir", "d", "--unm", "--depfile=f"}, false, false, false, true, {"d"}, "f", "d/"},
      {{"-C", "--", "-q"}, false, false, true, false, {"--"}, nullptr, "--/"},
      {{"-q", "--"}, false, false, true, false, {}, nullptr, ""},
      {{"--version", "--help"}, true, true, false, false, {}, nullptr, ""},
      // An option given again is taken again: a flag as once, -C after the -C before it, a
      // value option with its last value.
      {{"-q", "--quiet", "-qq"}, false, false, true, false, {}, nullptr, ""},
      {{"-h", "--help", "--version", "--version"}, true, true, false, false, {}, nullptr, ""},
      {{"--unmatched", "--unmatched"}, false, false, false, true, {}, nullptr, ""},
      {{"-Ca", "--directory=b"}, false, false, false, false, {"a", "b"}, nullptr, "a/b/"},
      {{"-C", "a/", "-C", ".", "-C", "b"},
       false,
       false,
       false,
       false,
       {"a/", ".", "b"},
       nullptr,
       "a/b/"},
      {{"-C", "a", "-C", "/srv/b", "-C", "c"},
       false,
       false,
       false,
       false,
       {"a", "/srv/b", "c"},
       nullptr,
       "/srv/b/c/"},
      {{"-C", "a", "-C", ".."}, false, false, false, false, {"a", ".."}, nullptr, "a/../"},
      {{"--depfile=a", "--depfile", "b"}, false, false, false, false, {}, "b", ""},
      {{"--depfile-target", "t", "--depfile", "f"}, false, false, false, false, {}, "f", "", "t"},
      {{"--depfile-t=/a b", "--depfile=f"}, false, false, false, false, {}, "f", "", "/a b"},
      {{"--depfile-target=a", "--depfile=f", "--depfile-target", "b"},
       false,
       false,
       false,
       false,
       {},
       "f",
       "",
       "b"},
  };
  for (const Case& k : cases) {
    std::string label;
    for (const char* arg : k.args) label += std::string(arg) + " ";
    SCOPED_TRACE(label);
    // A new CommandLine for each row, as the parser only sets flags and appends directories and
    // never resets them. getopt's own state is global, and the parser restarts it by setting
    // optind to 0; without that a row would depend on the one before.
    CommandLine line;
    EXPECT_EQ("", ParseCommandLine(k.args, &line));
    // Help and version may both be true here. The parser records what was asked for, and
    // RunCommandLine decides which one wins.
    EXPECT_EQ(k.help, line.help);
    EXPECT_EQ(k.version, line.version);
    EXPECT_EQ(k.quiet, line.run.quiet);
    EXPECT_EQ(k.unmatched, line.run.list_unmatched);
    EXPECT_EQ(k.directories, line.directories);
    EXPECT_EQ(Given(k.depfile), line.run.depfile);
    EXPECT_EQ(Given(k.depfile_target), line.run.depfile_target);
    EXPECT_EQ(k.prefix, line.run.path_prefix);
  }
}

// The options that leave the console or the exit code to the run: -s takes -q with it, -o names
// the copies' directory and the start of their paths, --fatal-warnings is kept for the run.
TEST(CommandLineTest, SilentOutputAndFatalWarningsAreTakenForTheRun) {
  CommandLine line;
  // "--fatal-warn" is a shortened name that fits one option. The second output replaces "out//",
  // and the prefix is worked out once, after the last option, so it shows "build/help/" and no
  // trace of the first.
  ASSERT_EQ("", ParseCommandLine(std::vector<const char*>{"-s", "-o", "out//", "--fatal-warn",
                                                          "--output=build/help"},
                                 &line));
  EXPECT_TRUE(line.run.silent);
  EXPECT_TRUE(line.run.quiet);
  EXPECT_TRUE(line.run.fatal_warnings);
  EXPECT_EQ(Given("build/help"), line.output);
  EXPECT_EQ(Given("build/help/"), line.run.copy_path_prefix);

  CommandLine plain;
  // Unlike --depfile and --depfile-target, -o takes an empty value at this stage; the parser
  // leaves it to MakeCopyDirectory to turn down.
  ASSERT_EQ("", ParseCommandLine(std::vector<const char*>{"--silent", "-o", ""}, &plain));
  EXPECT_TRUE(plain.run.silent);
  EXPECT_FALSE(plain.run.fatal_warnings);
  EXPECT_EQ(Given(""), plain.output) << "refused when the run makes it";
}

TEST(CommandLineTest, BadLinesAreRefusedBeforeAnythingIsTouched) {
  // The rows hold the order of the checks as well as the wording. Parsing stops at the first word
  // that is no option, so "COMV.TXT --bogus" complains of COMV.TXT. "--d" fits three long options
  // and "--dep" two, hence ambiguous. "--depfile" at the end of the line is refused by getopt_long
  // and "--depfile=" by Take, yet both must read the same. "--help x" is refused because a bad
  // line is turned down before help is looked at.
  struct Case {
    std::vector<const char*> args;
    const char* refusal;  // what the line says after "foliweld: " and before "; see ..."
  } cases[] = {
      {{"x"}, "unknown argument 'x'"},
      {{"-"}, "unknown argument '-'"},
      {{""}, "unknown argument ''"},
      {{"COMV.TXT", "--bogus"}, "unknown argument 'COMV.TXT'"},
      {{"-q", "--", "x"}, "unknown argument 'x'"},
      {{"--", "--"}, "unknown argument '--'"},
      {{"--help", "x"}, "unknown argument 'x'"},
      {{"--HELP"}, "unknown option '--HELP'"},
      {{"--bogus=1", "x"}, "unknown option '--bogus'"},
      {{"-qx"}, "unknown option '-x'"},
      {{"--quiet", "-xq"}, "unknown option '-x'"},
      {{"--d"}, "option '--d' is ambiguous"},
      {{"-C"}, "option '-C' needs a value"},
      {{"-q", "-qC"}, "option '-C' needs a value"},
      {{"-o"}, "option '-o' needs a value"},
      {{"--output"}, "option '--output' needs a value"},
      {{"--silent=1"}, "option '--silent' takes no value"},
      {{"--fatal-warnings=yes"}, "option '--fatal-warnings' takes no value"},
      {{"-s", "-q", "x"}, "unknown argument 'x'"},
      {{"-qC"}, "option '-C' needs a value"},
      {{"--directory"}, "option '--directory' needs a value"},
      {{"--depfile"}, "option '--depfile' needs a value"},
      {{"--depfile="}, "option '--depfile' needs a value"},
      {{"--depfile", ""}, "option '--depfile' needs a value"},
      {{"--dep=f"}, "option '--dep' is ambiguous"},
      {{"--depfile=f", "--depfile-target="}, "option '--depfile-target' needs a value"},
      {{"--depfile-target", "t"}, "option '--depfile-target' needs '--depfile'"},
      {{"--help", "--depfile-target=t"}, "option '--depfile-target' needs '--depfile'"},
      {{"--quiet=yes"}, "option '--quiet' takes no value"},
      {{"--unmatched=1"}, "option '--unmatched' takes no value"},
      {{"--unmatched", "--unmatched", "x"}, "unknown argument 'x'"},
      {{"--version", "--version", "-x"}, "unknown option '-x'"},
  };
  for (const Case& k : cases) {
    std::string label;
    for (const char* arg : k.args) label += std::string(arg) + " ";
    SCOPED_TRACE(label);
    CommandLineRun c;
    c.Run(k.args);
    // Written as a number and not as kBadArguments, so that a change of the constant, which the
    // usage text also states, fails here.
    EXPECT_EQ(2, c.exit_code);
    // Compares the whole of standard error, so a second line or a missing line end fails too.
    EXPECT_EQ("foliweld: " + std::string(k.refusal) + "; see 'foliweld --help'\n", c.host.errors());
    EXPECT_EQ("", c.host.console());
    EXPECT_TRUE(c.TouchedNothing());
  }
}

TEST(CommandLineTest, TheRunTakesPlaceInTheDirectoryGiven) {
  CommandLineRun c;
  c.Run({"-C", "help"});
  EXPECT_EQ(0, c.exit_code);
  EXPECT_EQ("help", c.system.start_directory());
  // The copy has no "help/" in its name on the host: the run names files from the directory it has
  // entered, and the prefix serves the paths that are shown.
  EXPECT_TRUE(c.host.HasFile("COMV.NEW"));

  CommandLineRun refused;
  refused.system.SetStartDirectoryError(ENOTDIR);
  refused.Run({"-q", "--directory=COMV.TXT"});
  EXPECT_EQ(2, refused.exit_code);
  // The directory appears as the option gave it, followed by the system's text for the error.
  EXPECT_EQ("foliweld: cannot change to directory 'COMV.TXT': Not a directory\n",
            refused.host.errors());
  EXPECT_EQ("", refused.host.console());
  EXPECT_TRUE(refused.TouchedNothing());
}

// Slashes at the end are dropped until one character is left, which is why "//" ends as "/" and
// does not become empty. The test for "." follows that, so "./" and ".//" also give nothing, while
// "./help" keeps its start because only the end is trimmed.
TEST(CommandLineTest, PathPrefixNamesTheDirectoryOnce) {
  struct Case {
    const char* dir;
    const char* prefix;
  } cases[] = {
      {"help", "help/"}, {"help/", "help/"}, {"help//", "help/"}, {"a/b", "a/b/"},
      {".", ""},         {"./", ""},         {".//", ""},         {"./help", "./help/"},
      {"..", "../"},     {"/", "/"},         {"//", "/"},         {"/srv/help/", "/srv/help/"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.prefix, PathPrefixOf(k.dir)) << k.dir;
  }
}

// -o makes the copies' directory before anything is read, and a directory that cannot be made
// stops the run there; a standard output that is the index or COMV.TXT stops it before that.
TEST(CommandLineTest, TheCopiesDirectoryIsMadeAfterTheChecksAndBeforeTheRun) {
  CommandLineRun c;
  c.Run({"-q", "-o", "build/help"});
  EXPECT_EQ(0, c.exit_code);
  EXPECT_EQ("build/help", c.system.copy_directory());

  CommandLineRun refused;
  refused.system.SetCopyDirectoryError(EACCES);
  refused.Run({"-o", "/root/x"});
  EXPECT_EQ(2, refused.exit_code);
  EXPECT_EQ("foliweld: cannot create directory '/root/x': Permission denied\n",
            refused.host.errors());
  EXPECT_EQ("", refused.host.console());
  EXPECT_TRUE(refused.TouchedNothing());

  // The lower-case name shows that the check compares file identities and not spellings: the host
  // finds COMV.TXT as the same file.
  for (const char* input : {"COMVIND.TXT", "comv.txt"}) {
    CommandLineRun own;
    own.host.SetConsoleFile(input);
    // -s does not lift the check, although such a run would write nothing to standard output.
    own.Run({"-s", "-o", "build"});
    EXPECT_EQ(2, own.exit_code);
    // The message uses the program's own name for the file, whichever spelling the console was set
    // to.
    const std::string shown = std::string(input) == "comv.txt" ? "COMV.TXT" : input;
    EXPECT_EQ("foliweld: standard output is '" + shown + "', a file the run reads\n",
              own.host.errors());
    EXPECT_EQ("", own.system.copy_directory()) << "checked before the directory is made";
    EXPECT_TRUE(own.TouchedNothing());
  }
}

// What the run's warnings and standard error make of a complete run's exit code: a warning
// under --fatal-warnings, or a line that standard error did not take, ends it with 1; the
// depfile is written all the same. -s writes nothing on standard output.
TEST(CommandLineTest, WarningsAndLostLinesDecideTheExitCodeOfACompleteRun) {
  const std::string cut(300, 'x');
  CommandLineRun warned;
  warned.host.AddFile("COMV.TXT", "!TOPIC 1 Alpha\r\n" + cut + "\r\n");
  warned.Run({"-s", "--depfile", "deps.d"});
  EXPECT_EQ(0, warned.exit_code) << "a warning alone changes nothing";
  EXPECT_EQ("", warned.host.console());
  EXPECT_EQ(1u, warned.system.replaced_files().count("deps.d"));

  CommandLineRun fatal;
  fatal.host.AddFile("COMV.TXT", "!TOPIC 1 Alpha\r\n" + cut + "\r\n");
  fatal.Run({"--fatal-warnings", "--depfile", "deps.d"});
  EXPECT_EQ(1, fatal.exit_code);
  EXPECT_EQ("COMV.TXT:2: warning: line longer than 255 characters cut\n", fatal.host.errors());
  EXPECT_EQ(1u, fatal.system.replaced_files().count("deps.d"));

  // The counterpart to the case above: the option by itself, with no warning written, leaves the
  // exit code at 0.
  CommandLineRun clean;
  clean.Run({"--fatal-warnings"});
  EXPECT_EQ(0, clean.exit_code);

  CommandLineRun lost;
  lost.host.AddFile("COMV.TXT", "!TOPIC 1 Alpha\r\n" + cut + "\r\n");
  // Makes standard error fail on its first line, which here is the warning. --fatal-warnings is
  // absent, so the 1 can come only from the lost line and not from the warning itself.
  lost.host.Fail(HostEvent::kError, 1, kErrWriteFault);
  lost.Run({"--depfile", "deps.d"});
  EXPECT_EQ(1, lost.exit_code);
  EXPECT_EQ(1u, lost.system.replaced_files().count("deps.d")) << "the run is complete";
  EXPECT_TRUE(lost.host.HasFile("COMV.NEW"));
}

}  // namespace
}  // namespace foliweld
