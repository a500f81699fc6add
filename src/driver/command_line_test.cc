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
  int exit_code = -1;

  CommandLineRun() {
    host.AddFile("COMVIND.TXT", "Alpha 12\r\n");
    host.AddFile("COMV.TXT", "!TOPIC 1 Alpha\r\n");
  }
  CommandLineRun& Run(std::vector<const char*> args) {
    exit_code = test_support::ExitCodeOf([&] { return RunCommandLine(host, system, args, "9.8"); });
    return *this;
  }
  // Nothing read, nothing written: no copy made, no file asked for, no directory entered.
  bool TouchedNothing() const {
    return !host.HasFile("COMV.NEW") && host.read_sizes().empty() &&
           system.start_directory().empty();
  }
};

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
    SCOPED_TRACE(args[0]);
    CommandLineRun c;
    c.Run(args);
    EXPECT_EQ(0, c.exit_code);
    EXPECT_TRUE(c.TouchedNothing());
    const std::string& usage = c.host.console();
    EXPECT_EQ(0u, usage.find("Usage: foliweld [-q] [-C DIR] [--unmatched]\n"
                             "                [--depfile FILE [--depfile-target NAME]]\n"));
    for (const char* part :
         {"COMVIND.TXT", "COMV.TXT", ".NEW", "--directory", "--quiet", "--unmatched", "--depfile",
          "--depfile-target", "Exit codes:", "255", "203", "man foliweld"}) {
      EXPECT_NE(std::string::npos, usage.find(part)) << part;
    }
    EXPECT_EQ("", c.host.errors());
  }
  CommandLineRun v;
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
      c.host.FailConsole(1, error);
      c.Run({option});
      EXPECT_EQ(error, c.exit_code);
      EXPECT_EQ("", c.host.console());
      EXPECT_EQ("", c.host.errors());
      EXPECT_TRUE(c.TouchedNothing());
    }
  }
}

std::optional<std::string> Given(const char* value) {
  if (value == nullptr) return std::nullopt;
  return value;
}

TEST(CommandLineTest, GoodLinesGiveTheirOptions) {
  struct Case {
    std::vector<const char*> args;
    bool help, version, quiet, unmatched;
    const char* directory;  // nullptr: none
    const char* depfile;    // nullptr: none
    const char* prefix;
    const char* depfile_target = nullptr;
  } cases[] = {
      {{}, false, false, false, false, nullptr, nullptr, ""},
      {{"-q"}, false, false, true, false, nullptr, nullptr, ""},
      {{"--quiet", "--unmatched"}, false, false, true, true, nullptr, nullptr, ""},
      {{"-C", "help"}, false, false, false, false, "help", nullptr, "help/"},
      {{"-Chelp/"}, false, false, false, false, "help/", nullptr, "help/"},
      {{"-qChelp"}, false, false, true, false, "help", nullptr, "help/"},
      {{"-qC", "my help", "--unmatched"}, false, false, true, true, "my help", nullptr, "my help/"},
      {{"--directory=a/b", "--depfile=x.d"}, false, false, false, false, "a/b", "x.d", "a/b/"},
      {{"--directory", ".", "--depfile", "-q"}, false, false, false, false, ".", "-q", ""},
      {{"--dir", "d", "--unm", "--depfile=f"}, false, false, false, true, "d", "f", "d/"},
      {{"--depfile-target", "t", "--depfile", "f"},
       false,
       false,
       false,
       false,
       nullptr,
       "f",
       "",
       "t"},
      {{"--depfile-t=/a b", "--depfile=f"}, false, false, false, false, nullptr, "f", "", "/a b"},
      {{"-C", "--", "-q"}, false, false, true, false, "--", nullptr, "--/"},
      {{"-q", "--"}, false, false, true, false, nullptr, nullptr, ""},
      {{"--version", "--help"}, true, true, false, false, nullptr, nullptr, ""},
  };
  for (const Case& k : cases) {
    std::string label;
    for (const char* arg : k.args) label += std::string(arg) + " ";
    SCOPED_TRACE(label);
    CommandLine line;
    EXPECT_EQ("", ParseCommandLine(k.args, &line));
    EXPECT_EQ(k.help, line.help);
    EXPECT_EQ(k.version, line.version);
    EXPECT_EQ(k.quiet, line.run.quiet);
    EXPECT_EQ(k.unmatched, line.run.list_unmatched);
    EXPECT_EQ(Given(k.directory), line.directory);
    EXPECT_EQ(Given(k.depfile), line.run.depfile);
    EXPECT_EQ(Given(k.depfile_target), line.run.depfile_target);
    EXPECT_EQ(k.prefix, line.run.path_prefix);
  }
}

TEST(CommandLineTest, BadLinesAreRefusedBeforeAnythingIsTouched) {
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
      {{"-q", "-qC"}, "option '-q' given twice"},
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
      {{"-q", "--quiet"}, "option '--quiet' given twice"},
      {{"--quiet", "-q"}, "option '-q' given twice"},
      {{"-h", "--help"}, "option '--help' given twice"},
      {{"-Ca", "--directory=b"}, "option '--directory' given twice"},
      {{"--depfile=a", "--depfile", "b"}, "option '--depfile' given twice"},
      {{"--unmatched", "--unmatched", "x"}, "option '--unmatched' given twice"},
      {{"--version", "--version"}, "option '--version' given twice"},
  };
  for (const Case& k : cases) {
    std::string label;
    for (const char* arg : k.args) label += std::string(arg) + " ";
    SCOPED_TRACE(label);
    CommandLineRun c;
    c.Run(k.args);
    EXPECT_EQ(2, c.exit_code);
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
  EXPECT_TRUE(c.host.HasFile("COMV.NEW"));

  CommandLineRun refused;
  refused.system.SetStartDirectoryError(ENOTDIR);
  refused.Run({"-q", "--directory=COMV.TXT"});
  EXPECT_EQ(2, refused.exit_code);
  EXPECT_EQ("foliweld: cannot change to directory 'COMV.TXT': Not a directory\n",
            refused.host.errors());
  EXPECT_EQ("", refused.host.console());
  EXPECT_TRUE(refused.TouchedNothing());
}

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

}  // namespace
}  // namespace foliweld
