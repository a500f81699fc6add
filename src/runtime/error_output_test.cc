#include "runtime/error_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "support/fake_host.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

// Every write to standard error, apart, from the host's log.
std::vector<std::string> ErrorWrites(const FakeHost& host) {
  std::vector<std::string> writes;
  for (const HostEvent& event : host.events()) {
    if (event.kind == HostEvent::kError) writes.push_back(event.bytes);
  }
  return writes;
}

TEST(ErrorOutputTest, EachLineGoesOutWholeInOneWrite) {
  FakeHost host;
  ErrorOutput errors(host);
  const std::string long_part(300, 'x');
  errors.WriteLine({"foliweld: unknown argument '", "x", "'; see 'foliweld --help'"});
  errors.WriteLine({"COMV.TXT:", "12", ": ", long_part});
  errors.WriteLine({});
  EXPECT_EQ((std::vector<std::string>{"foliweld: unknown argument 'x'; see 'foliweld --help'\n",
                                      "COMV.TXT:12: " + long_part + "\n", "\n"}),
            ErrorWrites(host));
}

TEST(ErrorOutputTest, AWarningNamesThePathAfterThePrefixAndTheLine) {
  FakeHost host;
  Runtime runtime(host);
  runtime.Warn({"COMVIND.TXT", false, 1}, "no topic for ", "Alpha");
  runtime.SetPathPrefix("my help/");
  runtime.Warn({"Sub/Intro.txt", false, 4294967295u}, "line longer than 255 characters cut");
  EXPECT_EQ(
      (std::vector<std::string>{
          "COMVIND.TXT:1: warning: no topic for Alpha\n",
          "my help/Sub/Intro.txt:4294967295: warning: line longer than 255 characters cut\n"}),
      ErrorWrites(host));
}

// On a terminal the lone CR that the console holds after a progress text goes out before a
// warning, which then begins at the start of that line; elsewhere the console keeps its block.
TEST(ErrorOutputTest, AWarningOnATerminalFollowsTheHeldCr) {
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    FakeHost host;
    host.SetTerminal(terminal);
    Runtime runtime(host);
    runtime.console().WriteText("         1   COMV.TXT");
    runtime.console().WriteCr();
    runtime.Warn({"COMV.TXT", false, 2}, "x");
    std::vector<std::string> log;
    for (const HostEvent& event : host.events()) log.push_back(event.bytes);
    if (terminal) {
      EXPECT_EQ(
          (std::vector<std::string>{"         1   COMV.TXT", "\r", "COMV.TXT:2: warning: x\n"}),
          log);
    } else {
      EXPECT_EQ((std::vector<std::string>{"COMV.TXT:2: warning: x\n"}), log);
    }
  }
}

}  // namespace
}  // namespace foliweld

namespace foliweld {
namespace {

// A run that ends early repeats its last words on standard error, after everything the console
// wrote, at the place they are about: a line of a file, a file, or the run as a whole. Paths lead
// from where the process was started: a source's through the start directory, a copy's through
// the copies' directory.
TEST(ErrorLinesTest, AnEarlyEndRepeatsItsLastWordsWhereTheyPoint) {
  struct Case {
    const char* label;
    FilePlace place;
    bool fatal;  // false: a runtime error report
    const char* line;
  };
  const Case cases[] = {
      {"an include line",
       {"Sub/Intro.txt", false, 12},
       true,
       "help/Sub/Intro.txt:12: error: Unable to Open C:\\X.TXT; Error=2\n"},
      {"the run", {}, true, "foliweld: error: Unable to Open C:\\X.TXT; Error=2\n"},
      {"a copy",
       {"Sub/INTRO.NEW", true, 0},
       false,
       "build/Sub/INTRO.NEW: error: Runtime error 101 at 0005:0002.\n"},
      {"a source",
       {"COMV.TXT", false, 0},
       false,
       "help/COMV.TXT: error: Runtime error 101 at 0005:0002.\n"},
      {"a runtime error of the run",
       {},
       false,
       "foliweld: error: Runtime error 101 at 0005:0002.\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    FakeHost host;
    Runtime runtime(host);
    runtime.SetPathPrefix("help/");
    runtime.SetCopyPathPrefix("build/");
    runtime.console().WriteText("         1   COMV.TXT");
    const int code = test_support::ExitCodeOf([&] {
      if (k.fatal) runtime.Fatal("Unable to Open C:\\X.TXT; Error=2", k.place);
      runtime.RuntimeErrorStop(101, CodeLocation{5, 2}, k.place);
    });
    EXPECT_EQ(k.fatal ? 255 : 101, code);
    EXPECT_EQ((std::vector<std::string>{k.line}), ErrorWrites(host));
    ASSERT_FALSE(host.events().empty());
    EXPECT_EQ(HostEvent::kError, host.events().back().kind) << "after the console's last byte";
  }
}

// The check after a failed read, write or close names the file whose operation failed, until the
// status is taken.
TEST(ErrorLinesTest, AFailedFileOperationIsNamedByItsFile) {
  for (bool copy : {true, false}) {
    FakeHost host;
    Runtime runtime(host);
    runtime.SetPathPrefix("help/");
    runtime.SetCopyPathPrefix("out/");
    runtime.FailIo(kErrReadFault, "Sub/A.TXT", false);
    EXPECT_EQ(kErrReadFault, runtime.TakeIoStatus());
    runtime.FailIo(kErrDiskFull, "Sub/A.NEW", copy);
    EXPECT_EQ(101, test_support::ExitCodeOf([&] { runtime.CheckIo(CodeLocation{3, 3}); }));
    EXPECT_EQ((std::vector<std::string>{std::string(copy ? "out" : "help") +
                                        "/Sub/A.NEW: error: Runtime error 101 at 0003:0003.\n"}),
              ErrorWrites(host));
  }
  FakeHost host;
  Runtime runtime(host);
  runtime.FailIo(kErrReadFault, "A.TXT", false);
  runtime.TakeIoStatus();
  runtime.IoStatus = kErrReadFault;  // set with no file to name
  EXPECT_EQ(30, test_support::ExitCodeOf([&] { runtime.CheckIo(CodeLocation{3, 1}); }));
  EXPECT_EQ((std::vector<std::string>{"foliweld: error: Runtime error 030 at 0003:0001.\n"}),
            ErrorWrites(host));
}

// On a terminal, the bytes of a line that would act on it show as "?"; elsewhere every byte goes
// as it is. A line that standard error does not take is noted, and the next lines still go.
TEST(ErrorLinesTest, ControlBytesShowAsQuestionMarksOnATerminalAndLostLinesAreNoted) {
  const std::string name = "A\x1b]0;x\x07\tB\rC\x7f\xe9\n.TXT";
  for (bool terminal : {true, false}) {
    FakeHost host;
    host.SetErrorTerminal(terminal);
    ErrorOutput errors(host);
    errors.WriteLine({"foliweld: cannot write ", name});
    EXPECT_FALSE(errors.lost());
    EXPECT_EQ((std::vector<std::string>{terminal ? "foliweld: cannot write A?]0;x??B?C?\xe9\n.TXT\n"
                                                 : "foliweld: cannot write " + name + "\n"}),
              ErrorWrites(host));
  }
  FakeHost host;
  Runtime runtime(host);
  host.Fail(HostEvent::kError, 1, kErrWriteFault);
  runtime.Warn({"COMV.TXT", false, 1}, "x");
  EXPECT_TRUE(runtime.errors().lost());
  runtime.Warn({"COMV.TXT", false, 2}, "y");
  EXPECT_EQ(2u, runtime.warnings()) << "both written, one lost";
  EXPECT_EQ("COMV.TXT:2: warning: y\n", host.errors());
}

}  // namespace
}  // namespace foliweld
