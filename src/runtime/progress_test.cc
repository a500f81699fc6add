#include "runtime/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/fake_host.h"
#include "runtime/console.h"
#include "runtime/runtime.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

using test_support::Crs;
using test_support::Field10;

constexpr char kLabel[] = "COMVIND.TXT";
constexpr char kErase[] = "\x1b[K";

// One progress text as the console shows it, with the erase that a terminal gets after it.
std::string Shown(uint64_t n, const std::string& label, bool terminal) {
  return Field10(n) + "   " + label + (terminal ? kErase : "");
}

// Shows `lines` lines of a file and closes its progress line, as a reader of that file does.
void ReadFile(Console& console, int lines) {
  uint16_t counter = 1;
  for (int i = 0; i < lines; ++i) ShowProgress(console, kLabel, counter, false);
  ShowProgress(console, kLabel, counter, true);
  EXPECT_EQ(static_cast<uint16_t>(lines + 2), counter) << "advanced once per call";
}

TEST(ShowProgressTest, FilesShowTheFirstLineEveryHundredthAndOneMoreThanTheirLines) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "not a terminal");
    auto shown = [terminal](uint64_t n) { return Shown(n, kLabel, terminal); };
    struct Case {
      int lines;
      std::string expected;
    };
    const Case cases[] = {
        {0, shown(1) + "\r\n"},
        {1, shown(1) + Crs(1) + shown(2) + "\r\n"},
        {99, shown(1) + Crs(99) + shown(100) + "\r\n"},
        {100, shown(1) + Crs(99) + shown(100) + Crs(1) + shown(101) + "\r\n"},
        {250,
         shown(1) + Crs(99) + shown(100) + Crs(100) + shown(200) + Crs(51) + shown(251) + "\r\n"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.lines) + " lines");
      FakeHost host;
      host.SetTerminal(terminal);
      Runtime runtime(host);
      ReadFile(runtime.console(), c.lines);
      runtime.console().Flush();
      EXPECT_EQ(c.expected, host.console());
      if (!terminal) {
        EXPECT_EQ(std::string::npos, host.console().find('\x1b'));
      }
    }
  }
}

TEST(ShowProgressTest, CounterWrapsToZeroWhichIsShown) {
  FakeHost host;
  Runtime runtime(host);
  Console& console = runtime.console();
  uint16_t counter = 65534;
  for (int i = 0; i < 4; ++i) ShowProgress(console, kLabel, counter, false);
  ShowProgress(console, kLabel, counter, true);
  console.Flush();
  EXPECT_EQ(3, counter);
  EXPECT_EQ(Crs(2) + Shown(0, kLabel, false) + Crs(1) + Shown(1, kLabel, false) + Crs(1) +
                Shown(2, kLabel, false) + "\r\n",
            host.console());
}

TEST(ShowProgressTest, LongLabelAndWideCounterAreWrittenWhole) {
  // A label of the greatest length a caller hands in, wider than what is left of the screen
  // line, beside a counter of five digits.
  std::string label(79, 'L');
  label.front() = '<';
  label.back() = '>';
  FakeHost host;
  Runtime runtime(host);
  uint16_t counter = 65000;
  ShowProgress(runtime.console(), label, counter, false);
  ShowProgress(runtime.console(), label, counter, true);
  runtime.console().Flush();
  EXPECT_EQ("     65000   " + label + "\r" + "     65001   " + label + "\r\n", host.console());
}

TEST(ShowProgressTest, HeldBackCrsAllReachTheConsoleInOrder) {
  // The lone CRs of lines that show nothing travel with the next text; none is lost, none moves.
  FakeHost host;
  host.SetTerminal(true);
  Runtime runtime(host);
  Console& console = runtime.console();
  uint16_t counter = 150;
  for (int i = 0; i < 49; ++i) ShowProgress(console, kLabel, counter, false);
  console.WriteText("Unable to open COMVIND.TXT");
  console.WriteLineEnd();
  EXPECT_EQ(Crs(49) + "Unable to open COMVIND.TXT\r\n", host.console());
}

TEST(ShowProgressTest, WithProgressOffNothingIsWrittenAndTheCounterStillAdvances) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "not a terminal");
    FakeHost host;
    host.SetTerminal(terminal);
    Runtime runtime(host);
    Console& console = runtime.console();
    console.SetProgressShown(false);
    ReadFile(console, 250);
    uint16_t counter = 2;
    PassOverLines(console, counter, 98);
    EXPECT_EQ(100, counter);
    console.WriteText("Summary:");
    console.WriteLineEnd();
    console.Flush();
    EXPECT_EQ("Summary:\r\n", host.console()) << "only what is no progress";
  }
}

// Passing over lines is ShowProgress of each where none shows the counter: counters at the start
// and before the wrap, each passed over as far as it can be, against ShowProgress line by line.
TEST(ShowProgressTest, PassingOverLinesIsShowingEachUpToTheNextCounterShown) {
  const std::pair<uint16_t, uint32_t> kCounts[] = {
      {0, 0}, {1, 0}, {2, 98}, {99, 1}, {100, 0}, {101, 99}, {65499, 1}, {65501, 35}, {65535, 1},
  };
  for (const auto& [counter, lines] : kCounts) {
    EXPECT_EQ(lines, LinesBeforeCounterShows(counter)) << counter;
  }
  FakeHost one_host;
  FakeHost all_host;
  Runtime one_runtime(one_host);
  Runtime all_runtime(all_host);
  for (uint32_t start = 0; start <= 65535; start = start == 250 ? 65300 : start + 1) {
    uint16_t one = static_cast<uint16_t>(start);
    uint16_t all = static_cast<uint16_t>(start);
    uint32_t lines = LinesBeforeCounterShows(all);
    for (uint32_t i = 0; i < lines; ++i) ShowProgress(one_runtime.console(), kLabel, one, false);
    PassOverLines(all_runtime.console(), all, lines);
    ASSERT_EQ(one, all) << start;
    // Both show the next counter alike, with the held CRs in front.
    size_t before = all_host.console().size();
    ShowProgress(one_runtime.console(), kLabel, one, false);
    ShowProgress(all_runtime.console(), kLabel, all, false);
    one_runtime.console().Flush();
    all_runtime.console().Flush();
    ASSERT_EQ(one_host.console(), all_host.console()) << start;
    ASSERT_NE(std::string::npos, all_host.console().find(kLabel, before)) << start;
  }
}

TEST(ConsoleNumberTest, RightJustifiedInTheirFieldOrWrittenWhole) {
  struct Case {
    int32_t number;
    int width;
    const char* expected;
  };
  const Case cases[] = {
      {42, 10, "        42"},
      {0, 10, "         0"},
      {1234567890, 10, "1234567890"},
      {INT32_MAX, 10, "2147483647"},
      {INT32_MIN, 10, "-2147483648"},
      {-42, 10, "       -42"},
      {-1234567890, 10, "-1234567890"},
      {7, 1, "7"},
      {123, 0, "123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " in " + std::to_string(c.width));
    FakeHost host;
    Runtime runtime(host);
    runtime.console().WriteNumber(c.number, c.width);
    runtime.console().Flush();
    EXPECT_EQ(c.expected, host.console());
  }
}

}  // namespace
}  // namespace foliweld
