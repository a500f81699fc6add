#include "runtime/error_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fake_host.h"

namespace foliweld {
namespace {

// A fake host that keeps every write to standard error apart.
class ErrorWritesHost : public FakeHost {
 public:
  uint16_t WriteError(const char* data, size_t size) override {
    writes.emplace_back(data, size);
    return FakeHost::WriteError(data, size);
  }
  std::vector<std::string> writes;
};

TEST(ErrorOutputTest, EachLineGoesOutWholeInOneWrite) {
  ErrorWritesHost host;
  ErrorOutput errors(host);
  const std::string long_part(300, 'x');
  errors.WriteLine({"foliweld: unknown argument '", "x", "'; see 'foliweld --help'"});
  errors.WriteLine({"COMV.TXT:", "12", ": ", long_part});
  errors.WriteLine({});
  EXPECT_EQ((std::vector<std::string>{"foliweld: unknown argument 'x'; see 'foliweld --help'\n",
                                      "COMV.TXT:12: " + long_part + "\n", "\n"}),
            host.writes);
}

}  // namespace
}  // namespace foliweld
