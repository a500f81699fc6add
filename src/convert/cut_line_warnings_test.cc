// A conversion reports every line of a help source that it cuts, whichever way the line is read:
// lines that pass unchanged are copied whole from the input buffer, but a line too long for the
// copy goes through the line reader, which reports it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "convert/help_converter.h"
#include "run/run_state.h"
#include "support/fake_host.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

// Plain lines of every length up to 300, in a fixed order, with the warnings that the lines over
// 255 characters give when the file is read as `path`.
struct LongLines {
  std::string contents;
  std::string warnings;

  LongLines(const std::string& path, int lines, int first_line = 1) {
    for (int k = 0; k < lines; ++k) {
      const int length = k % 7 == 0 ? 250 + (k * 13) % 51 : (k * 37) % 80;
      contents += std::string(static_cast<size_t>(length), static_cast<char>('a' + k % 26));
      contents += k % 11 == 0 ? "\n" : "\r\n";
      if (length > 255) {
        warnings += path + ":" + std::to_string(first_line + k) +
                    ": warning: line longer than 255 characters cut\n";
      }
    }
  }
};

TEST(CutLineWarningsTest, EveryCutLineOfEverySourceIsReportedEachTimeItIsRead) {
  FakeHost host;
  const LongLines top("COMV.TXT", 3000, 2);
  const LongLines part("SUB/PART.TXT", 3000);
  host.AddFile("COMV.TXT",
               "!INCLUDE sub\\part.txt\r\n" + top.contents + "!INCLUDE sub\\part.txt\r\n");
  host.AddFile("Sub/Part.txt", part.contents);
  Runtime runtime(host);
  RunState run(runtime);
  StartRun(run);
  const int exit_code = test_support::ExitCodeOf([&] { ConvertHelpFile(run, "COMV.TXT", 0); });
  EXPECT_EQ(-1, exit_code) << host.console();
  EXPECT_GT(std::count(top.warnings.begin(), top.warnings.end(), '\n'), 300);  // lines to cut
  // Warnings come as the lines are read: the included file's before and after the top-level
  // file's own.
  EXPECT_EQ(part.warnings + top.warnings + part.warnings, host.errors());
}

}  // namespace
}  // namespace foliweld
