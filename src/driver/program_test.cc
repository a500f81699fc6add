/*
 * Runs the whole program on an in-memory host and compares exit code, console text and written
 * copies byte for byte. A test adds an index and a help source to a FakeHost, RunOn takes it
 * through RunProgram, and the host then holds what was written. The sample index and its byte
 * count feed the full comparison, while the later tests look only at single figures or at the
 * order of the output.
 */
#include "driver/program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/fake_host.h"
#include "support/fake_system.h"
#include "support/sample_index.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

using test_support::Crs;
using test_support::ExitCodeOf;
using test_support::Field10;

// Gives the exit code both of a run that returns from RunProgram and of one that leaves early
// through the host's Exit. The host belongs to the caller, so its console and files can still be
// read afterwards.
int RunOn(FakeHost& host) {
  return ExitCodeOf([&host] {
    FakeSystem system;
    return RunProgram(host, system);
  });
}

constexpr char kBanner[] =
    "FOLIWELD - Add manual page info to QUIKTIP files for Comvanta\r\n"
    "Based on Brannock's FOLIMARK for Tessalux\r\n";

std::string Progress(uint64_t n, const std::string& label) { return test_support::Shown(n, label); }

TEST(ProgramTest, EmptyDirectoryStopsAtTheIndex) {
  FakeHost host;
  // RunProgram itself returns only 0 or 1 here, so 255 shows that the run left through Exit when
  // the index could not be opened.
  EXPECT_EQ(255, RunOn(host));
  EXPECT_EQ(
      "FOLIWELD - Add manual page info to QUIKTIP files for Comvanta\r\n"
      "Based on Brannock's FOLIMARK for Tessalux\r\n"
      "\r\nLoading Identifiers:\r\n"
      "Unable to open COMVIND.TXT\r\n",
      host.console());
}

// The sample index, and a help source whose topics match every page record it gives.
using test_support::kSampleIndex;
// Topic 21 names SetSpeed without an object, though the index has it under two. The expected copy
// gives it page 112, going by the TLink.SetSpeed in its text and not by the later
// TBuffer.SetSpeed. Topic 22 names TBuffer itself and gets page 240.
constexpr char kHelp[] =
    "!TOPIC 20 ClearLine\r\n"
    "Clears the line.\r\n"
    "!TOPIC 21 SetSpeed\r\n"
    "Sets the port speed.\r\n"
    ";see the buffer topic too\r\n"
    "Call TLink.SetSpeed first.\r\n"
    "Then TBuffer.SetSpeed.\r\n"
    "!TOPIC 22 SetSpeed,TBuffer\r\n";

// Slot array, the six keys (length byte, key, value; rounded up to 8) and three page records.
constexpr uint32_t kIndexBytes = 8192 * 4 + (16 + 16 + 16 + 16 + 24 + 24) + 3 * 8;

TEST(ProgramTest, WholeRunConvertsAndSummarises) {
  FakeHost host;
  host.AddFile("COMVIND.TXT", kSampleIndex);
  host.AddFile("COMV.TXT", kHelp);
  EXPECT_EQ(0, RunOn(host));
  const std::string label = "    COMV.TXT -> COMV.NEW";
  // A counter is shown only at 1, at multiples of 100 and at the final close; other lines give a
  // bare CR. The help source has 8 lines, so its text appears at 1, 8 CRs follow, and the close
  // shows 9. The index is read twice, and only the second pass closes with a shown counter and a
  // line end.
  EXPECT_EQ(std::string(kBanner) + "\r\nLoading Identifiers:\r\n" + Progress(1, "COMVIND.TXT") +
                Crs(8) +  // pass 1, and its close at 8
                Progress(1, "COMVIND.TXT") + Crs(7) + Progress(8, "COMVIND.TXT") + "\r\n" +
                "\r\nConverting Help files:\r\n" + Progress(1, label) + Crs(8) +
                Progress(9, label) + "\r\n" +
                "\r\nSummary:\r\n"
                "         2  Identifiers\r\n"
                "         3  Qualified identifiers\r\n"
                "         2  Object or unit names\r\n" +
                Field10(kIndexBytes) + "  Bytes used for identifiers\r\n" +
                Field10(655360 - kIndexBytes) + "  Bytes left\r\n" +
                "         0  Unmatched dictionary entries\r\n"
                "\r\n"
                "Now run TIPBUILD COMV.NEW\r\n",
            host.console());
  // Each page block stands at the end of its topic, before the next !TOPIC line or at the end of
  // the file, so topic 22 gets one though it has no text.
  EXPECT_EQ(
      "!TOPIC 20 ClearLine\r\nClears the line.\r\n"
      "\r\n;!MANPAGE\r\nReference: Pg 115\r\n"
      "!TOPIC 21 SetSpeed\r\nSets the port speed.\r\n;see the buffer topic too\r\n"
      "Call TLink.SetSpeed first.\r\nThen TBuffer.SetSpeed.\r\n"
      "\r\n;!MANPAGE\r\nReference: Pg 112\r\n"
      "!TOPIC 22 SetSpeed,TBuffer\r\n"
      "\r\n;!MANPAGE\r\nReference: Pg 240\r\n",
      host.FileContents("COMV.NEW"));
}

// The figure in front of label in the summary, or -1 when there is none.
long Figure(const std::string& console, const std::string& label) {
  // The number fills the ten columns right before the label, so label must include its two leading
  // spaces. The check against 10 keeps the subtraction from wrapping.
  size_t at = console.find(label + "\r\n");
  if (at == std::string::npos || at < 10) return -1;
  return std::strtol(console.substr(at - 10, 10).c_str(), nullptr, 10);
}

TEST(ProgramTest, UnmatchedEntriesAreThoseNoTopicStampedOtherThanZero) {
  struct Case {
    const char* label;
    const char* help;
    long unmatched;
  };
  // The sample index gives three page records. In the last case 20 - 20 stamps a 0, which cannot
  // be told from a record never stamped, so all three still count.
  const Case cases[] = {
      {"no topics", "Nothing but text.\r\n", 3},
      {"one identifier matched", "!TOPIC 20 ClearLine\r\n", 2},
      {"topic number plus bias is 0", "!BIAS -20\r\n!TOPIC 20 ClearLine\r\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeHost host;
    host.AddFile("COMVIND.TXT", kSampleIndex);
    host.AddFile("COMV.TXT", c.help);
    EXPECT_EQ(0, RunOn(host));
    EXPECT_EQ(c.unmatched, Figure(host.console(), "  Unmatched dictionary entries"));
  }
}

TEST(ProgramTest, SummaryOnceAfterTheTopLevelFileClosed) {
  FakeHost host;
  host.AddFile("COMVIND.TXT", kSampleIndex);
  host.AddFile("COMV.TXT", "!INCLUDE PART.TXT\r\n!TOPIC 20 ClearLine\r\n");
  host.AddFile("PART.TXT", "!TOPIC 21 SetSpeed,TLink\r\nText.\r\n");
  EXPECT_EQ(0, RunOn(host));
  const std::string& console = host.console();
  // Both sources have two lines, so each closes with its counter at 3. The included file closes
  // first because it is converted while the top-level file is still open.
  const std::string part_closed = Progress(3, "    PART.TXT -> PART.NEW") + "\r\n";
  const std::string top_closed = Progress(3, "    COMV.TXT -> COMV.NEW") + "\r\n";
  size_t part_at = console.find(part_closed);
  size_t top_at = console.find(top_closed);
  size_t summary_at = console.find("Summary:");
  ASSERT_NE(std::string::npos, part_at) << console;
  ASSERT_NE(std::string::npos, top_at) << console;
  EXPECT_LT(part_at, top_at);
  // The 2 is the CR LF of the empty line in front of the summary.
  EXPECT_EQ(top_at + top_closed.size() + 2, summary_at);
  EXPECT_EQ(summary_at, console.rfind("Summary:"));
  EXPECT_EQ(1, Figure(console, "  Unmatched dictionary entries"));  // TBuffer.SetSpeed
  const std::string advice = "Now run TIPBUILD COMV.NEW\r\n";
  ASSERT_GE(console.size(), advice.size());
  // find gives the first occurrence, so equality shows that the advice is written once and is the
  // last thing on the console.
  EXPECT_EQ(console.size() - advice.size(), console.find(advice));
}

// Into a pipe the console gathers its output, but the banner goes out at once: a console that
// cannot be written stops the run before any file is read or written. A later block that fails
// stops the run when it is written, here at the end, with the copies made.
TEST(ProgramTest, IntoAPipeTheBannerProbesTheConsole) {
  for (uint64_t failing : {1, 2}) {
    SCOPED_TRACE("console write " + std::to_string(failing));
    FakeHost host;
    host.AddFile("COMVIND.TXT", "Alpha 12\r\n");
    host.AddFile("COMV.TXT", "!TOPIC 1 Alpha\r\n");
    host.FailConsole(failing, kErrWriteFault);
    EXPECT_EQ(29, RunOn(host));
    // If the second write fails, the banner has already gone out, and what follows it must be the
    // error report alone: the progress lines and summary gathered for that write are lost.
    const std::string shown = failing == 1 ? "" : kBanner;
    ASSERT_EQ(shown, host.console().substr(0, shown.size()));
    EXPECT_TRUE(test_support::IsRuntimeErrorReport(host.console().substr(shown.size()), 29, 1));
    if (failing == 1) {
      // No read at all, not even of the index, may come before the banner is written.
      EXPECT_TRUE(host.read_sizes().empty());
      EXPECT_FALSE(host.HasFile("COMV.NEW"));
    } else {
      EXPECT_EQ("!TOPIC 1 Alpha\r\n\r\n;!MANPAGE\r\nReference: Pg 12\r\n",
                host.FileContents("COMV.NEW"));
    }
  }
}

}  // namespace
}  // namespace foliweld
