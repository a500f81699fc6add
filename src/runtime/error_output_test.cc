#include "runtime/error_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "support/fake_host.h"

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
  runtime.Warn("COMVIND.TXT", 1, "no topic for ", "Alpha");
  runtime.SetPathPrefix("my help/");
  runtime.Warn("Sub/Intro.txt", 4294967295u, "line longer than 255 characters cut");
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
    runtime.Warn("COMV.TXT", 2, "x");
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
