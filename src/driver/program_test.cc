#include "driver/program.h"

#include <gtest/gtest.h>

#include "host/fake_host.h"

namespace foliweld {
namespace {

int RunOn(FakeHost& host) {
  try {
    return RunProgram(host);
  } catch (const ExitCalled& exit) {
    return exit.code;
  }
}

TEST(ProgramTest, EmptyDirectoryStopsAtTheIndex) {
  FakeHost host;
  EXPECT_EQ(255, RunOn(host));
  EXPECT_EQ(
      "FOLIWELD - Add manual page info to QUIKTIP files for Comvanta\r\n"
      "Based on Brannock's FOLIMARK for Tessalux\r\n"
      "\r\nLoading Identifiers:\r\n"
      "Unable to open COMVIND.TXT\r\n",
      host.console());
}

}  // namespace
}  // namespace foliweld
