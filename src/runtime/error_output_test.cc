#include "runtime/error_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fake_host.h"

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

}  // namespace
}  // namespace foliweld
