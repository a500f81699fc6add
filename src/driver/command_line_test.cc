#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fake_host.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

// A help tree on the fake host and one command line run in it.
struct CommandLine {
  FakeHost host;
  int exit_code = -1;

  CommandLine() {
    host.AddFile("COMVIND.TXT", "Alpha 12\r\n");
    host.AddFile("COMV.TXT", "!TOPIC 1 Alpha\r\n");
  }
  CommandLine& Run(std::vector<const char*> args) {
    exit_code = test_support::ExitCodeOf([&] { return RunCommandLine(host, args, "9.8"); });
    return *this;
  }
  // Nothing read, nothing written: no copy made, and no file asked for.
  bool TouchedNothing() const { return !host.HasFile("COMV.NEW") && host.read_sizes().empty(); }
};

TEST(CommandLineTest, NoArgumentsConvertTheTree) {
  CommandLine c;
  c.Run({});
  EXPECT_EQ(0, c.exit_code);
  EXPECT_TRUE(c.host.HasFile("COMV.NEW"));
  EXPECT_EQ("", c.host.errors());
}

TEST(CommandLineTest, HelpAndVersionTellAndTouchNoFile) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    CommandLine c;
    c.Run({option});
    EXPECT_EQ(0, c.exit_code);
    EXPECT_TRUE(c.TouchedNothing());
    const std::string& usage = c.host.console();
    EXPECT_EQ(0u, usage.find("Usage: foliweld [--help | --version]\n"));
    for (const char* part :
         {"COMVIND.TXT", "COMV.TXT", ".NEW", "Exit codes:", "255", "203", "man foliweld"}) {
      EXPECT_NE(std::string::npos, usage.find(part)) << part;
    }
    EXPECT_EQ("", c.host.errors());
  }
  CommandLine v;
  v.Run({"--version"});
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
      CommandLine c;
      c.host.FailConsole(1, error);
      c.Run({option});
      EXPECT_EQ(error, c.exit_code);
      EXPECT_EQ("", c.host.console());
      EXPECT_EQ("", c.host.errors());
      EXPECT_TRUE(c.TouchedNothing());
    }
  }
}

TEST(CommandLineTest, AnyOtherArgumentIsRefusedBeforeAnythingIsTouched) {
  struct Case {
    std::vector<const char*> args;
    const char* named;
  } cases[] = {
      {{"x"}, "x"},
      {{"--HELP"}, "--HELP"},
      {{"-"}, "-"},
      {{""}, ""},
      {{"--help", "x"}, "x"},
      {{"--version", "--help"}, "--help"},
      {{"COMV.TXT", "--help"}, "COMV.TXT"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.named);
    CommandLine c;
    c.Run(k.args);
    EXPECT_EQ(2, c.exit_code);
    EXPECT_EQ("foliweld: unknown argument '" + std::string(k.named) + "'; see 'foliweld --help'\n",
              c.host.errors());
    EXPECT_EQ("", c.host.console());
    EXPECT_TRUE(c.TouchedNothing());
  }
}

}  // namespace
}  // namespace foliweld
