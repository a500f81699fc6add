#include "runtime/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/runtime.h"
#include "support/fake_host.h"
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
    ShowProgressOfLines(console, kLabel, counter, 298);
    EXPECT_EQ(300, counter);
    console.WriteText("Summary:");
    console.WriteLineEnd();
    console.Flush();
    EXPECT_EQ("Summary:\r\n", host.console()) << "only what is no progress";
  }
}

// The console writes that a host got, each as it came.
std::vector<std::string> ConsoleWrites(const FakeHost& host) {
  std::vector<std::string> writes;
  for (const HostEvent& event : host.events()) {
    if (event.kind == HostEvent::kConsole) writes.push_back(event.bytes);
  }
  return writes;
}

// The progress of many lines at once is ShowProgress of each: the same bytes in the same writes
// (on a terminal each counter shown is a write of its own), for runs of lines that end before,
// at and after the next counter shown, that cross several, and that wrap after 65535.
TEST(ShowProgressTest, ManyLinesAtOnceShowAsEachLineOnItsOwn) {
  const uint16_t kStarts[] = {1, 2, 99, 100, 101, 150, 65499, 65501, 65535};
  const uint32_t kLines[] = {0, 1, 2, 49, 98, 99, 100, 101, 250, 70000};
  for (bool terminal : {false, true}) {
    for (uint16_t start : kStarts) {
      for (uint32_t lines : kLines) {
        SCOPED_TRACE(std::to_string(lines) + " lines from " + std::to_string(start) +
                     (terminal ? " on a terminal" : ""));
        FakeHost one_host;
        FakeHost all_host;
        one_host.SetTerminal(terminal);
        all_host.SetTerminal(terminal);
        Runtime one_runtime(one_host);
        Runtime all_runtime(all_host);
        uint16_t one = start;
        uint16_t all = start;
        for (uint32_t i = 0; i < lines; ++i) {
          ShowProgress(one_runtime.console(), kLabel, one, false);
        }
        ShowProgressOfLines(all_runtime.console(), kLabel, all, lines);
        EXPECT_EQ(one, all);
        // What follows comes after the held CRs alike.
        for (Runtime* runtime : {&one_runtime, &all_runtime}) {
          runtime->console().WriteText("end");
          runtime->console().Flush();
        }
        ASSERT_EQ(ConsoleWrites(one_host), ConsoleWrites(all_host));
      }
    }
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
