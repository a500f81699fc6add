#include "driver/run_summary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "driver/program.h"
#include "index/page_ref.h"
#include "run/run_state.h"
#include "support/fake_host.h"
#include "support/fake_system.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

using test_support::Field10;

// A run state on a fake host, started as a run starts: the table created after StartFree was
// measured.
struct Summary {
  FakeHost host;
  Runtime runtime{host};
  RunState run{runtime};

  Summary() { StartRun(run); }
  // Adds key with a page record stamped with topic, or with no value.
  void Add(const std::string& key, std::optional<int16_t> topic, const std::string& page = "7") {
    TableValue value = kNoBlock;
    if (topic) {
      value = NewPageRef(runtime, page);
      PageRef(runtime.heap(), value).SetTopicNumber(*topic);
    }
    run.IdentTable.Add(key, value);
    ASSERT_EQ(0, run.IdentTable.TakeStatus()) << key;
  }
};

TEST(CountUnmatchedTest, CountsOnlyUnstampedRecordsOfKeysNotEndingInADot) {
  struct Case {
    const char* key;
    std::optional<int16_t> topic;  // none: the entry has no value
    bool counted;
  };
  const Case cases[] = {
      {"ClearLine", 0, true},
      {"TLink.SetSpeed", 0, true},  // a dot inside the key is no object key
      {"ClearLine", 20, false},
      {"ClearLine", -1, false},
      {"ClearLine", -32768, false},
      {"SetSpeed", std::nullopt, false},  // named by several lines
      {"TLink.", std::nullopt, false},    // object key
      {"TLink.", 0, false},               // a key ending in "." is never counted
      {".", 0, false},                    // also when the dot is its only character
      {".Reset", 0, true},                // a dot in front is no object key
  };
  for (const Case& c : cases) {
    std::string trace = c.key;
    trace += c.topic ? " topic " + std::to_string(*c.topic) : std::string(" no value");
    SCOPED_TRACE(trace);
    Summary s;
    TableValue value = kNoBlock;
    if (c.topic) {
      value = NewPageRef(s.runtime, "115");
      PageRef(s.runtime.heap(), value).SetTopicNumber(*c.topic);
    }
    s.run.UnmatchedCount = 5;
    EXPECT_TRUE(CountUnmatched(s.run, c.key, value, s.run.IdentTable));
    EXPECT_EQ(c.counted ? 6 : 5, s.run.UnmatchedCount);
  }
}

TEST(PrintRunSummaryTest, SixFiguresAndTheClosingAdvice) {
  Summary s;
  s.Add("ClearLine", 20, "115");
  s.Add("Open", 0, "20");
  s.Add("SetSpeed", std::nullopt);
  s.Add("TLink.", std::nullopt);
  s.Add("TLink.SetSpeed", 0, "112");
  s.Add("TBuffer.SetSpeed", -3, "240");
  s.run.IdentCount = 3;
  s.run.QualifiedCount = 2;
  s.run.ObjectCount = 1;
  s.run.UnmatchedCount = 77;  // left over: the summary counts afresh

  // The slot array (8192 references of 4 bytes), one entry per key (length byte, key, value)
  // and one record per page text (topic number, length byte, text), each rounded up to 8.
  const uint32_t used = 8192 * 4 + (16 + 16 + 16 + 16 + 24 + 24) + 4 * 8;
  const std::string expected =
      "\r\nSummary:\r\n"
      "         3  Identifiers\r\n"
      "         2  Qualified identifiers\r\n"
      "         1  Object or unit names\r\n" +
      Field10(used) + "  Bytes used for identifiers\r\n" + Field10(655360 - used) +
      "  Bytes left\r\n" +
      "         2  Unmatched dictionary entries\r\n"
      "\r\n"
      "Now run TIPBUILD COMV.NEW\r\n";
  PrintRunSummary(s.run, "COMV.NEW");
  s.runtime.console().Flush();
  EXPECT_EQ(expected, s.host.console());
  EXPECT_EQ(2, s.run.UnmatchedCount);

  // A second summary of the same state counts the same entries again, not on top.
  PrintRunSummary(s.run, "COMV.NEW");
  s.runtime.console().Flush();
  EXPECT_EQ(expected + expected, s.host.console());
}

TEST(PrintRunSummaryTest, WideCountersAndAnotherCopyName) {
  Summary s;
  s.run.IdentCount = 65535;
  s.run.QualifiedCount = 0;
  s.run.ObjectCount = 8000;
  PrintRunSummary(s.run, "HELP.NEW");
  s.runtime.console().Flush();
  const std::string& console = s.host.console();
  EXPECT_NE(std::string::npos, console.find("\r\n     65535  Identifiers\r\n"));
  EXPECT_NE(std::string::npos, console.find("\r\n         0  Qualified identifiers\r\n"));
  EXPECT_NE(std::string::npos, console.find("\r\n      8000  Object or unit names\r\n"));
  EXPECT_NE(std::string::npos, console.find("\r\n         0  Unmatched dictionary entries\r\n"));
  const std::string end = "\r\n\r\nNow run TIPBUILD HELP.NEW\r\n";
  ASSERT_GE(console.size(), end.size());
  EXPECT_EQ(end, console.substr(console.size() - end.size()));
}

// The figure in front of label in a summary on the console, or -1 when there is none.
int64_t Figure(const std::string& console, const std::string& label) {
  size_t at = console.find(label + "\r\n");
  if (at == std::string::npos || at < 10) return -1;
  return std::strtoll(console.substr(at - 10, 10).c_str(), nullptr, 10);
}

TEST(PrintRunSummaryTest, MemoryFiguresOfAWholeRunAddUpToTheBudget) {
  // 300 identifiers named once, and one named twice with two objects; no topic matches.
  std::string index = "SetSpeed (TLink) 112\r\nSetSpeed (TBuffer) 240\r\n";
  uint32_t used = 8192 * 4;
  used += 16 + 16 + 16 + 24 + 24;  // SetSpeed, TLink., TBuffer., both qualified names
  used += 2 * 8;                   // their two records
  for (int i = 0; i < 300; ++i) {
    std::string name = "Ident" + std::to_string(1000 + i);  // 9 characters
    index += name + " " + std::to_string(i % 10) + "\r\n";
    used += 16 + 8;  // an entry of 9 + 5 bytes, a record of 3 + 1 bytes
  }
  FakeHost host;
  host.AddFile("COMVIND.TXT", index);
  host.AddFile("COMV.TXT", "!TOPIC 1 Nothing\r\nText.\r\n");
  int code = test_support::ExitCodeOf([&host] {
    FakeSystem system;
    return RunProgram(host, system);
  });
  ASSERT_EQ(0, code) << host.console();
  int64_t used_shown = Figure(host.console(), "  Bytes used for identifiers");
  int64_t left_shown = Figure(host.console(), "  Bytes left");
  EXPECT_EQ(655360, used_shown + left_shown);
  EXPECT_EQ(used, used_shown);
  EXPECT_EQ(302, Figure(host.console(), "  Unmatched dictionary entries"));
  EXPECT_EQ(301, Figure(host.console(), "  Identifiers"));
  EXPECT_EQ(2, Figure(host.console(), "  Qualified identifiers"));
  EXPECT_EQ(2, Figure(host.console(), "  Object or unit names"));
}

// Each unmatched entry is listed with the index line that made its page record, also where that
// record took the block of one released before it: in each group, the record of DupNNN, made by
// its first line, is released at its second, and SoloNNN's, of the next line, takes its block;
// the second pass makes the qualified names' records.
TEST(ListUnmatchedTest, EachEntryHasTheLineThatMadeItsRecordThoughBlocksAreReused) {
  std::string index;
  std::string expected;
  char text[256];
  for (int group = 0; group < 60; ++group) {
    const int line = 3 * group + 1;
    std::snprintf(text, sizeof text, "Dup%03d (ObjA) p\r\nDup%03d (ObjB) p\r\nSolo%03d p\r\n",
                  group, group, group);
    index += text;
    std::snprintf(text, sizeof text,
                  "COMVIND.TXT:%d: warning: no topic for ObjA.Dup%03d\n"
                  "COMVIND.TXT:%d: warning: no topic for ObjB.Dup%03d\n"
                  "COMVIND.TXT:%d: warning: no topic for Solo%03d\n",
                  line, group, line + 1, group, line + 2, group);
    expected += text;
  }
  FakeHost host;
  host.AddFile("COMVIND.TXT", index);
  host.AddFile("COMV.TXT", "No topics.\r\n");
  RunOptions options;
  options.list_unmatched = true;
  const int code = test_support::ExitCodeOf([&] {
    FakeSystem system;
    return RunProgram(host, system, options);
  });
  ASSERT_EQ(0, code) << host.console();
  EXPECT_EQ(180, Figure(host.console(), "  Unmatched dictionary entries"));
  EXPECT_EQ(expected, host.errors());
}

}  // namespace
}  // namespace foliweld
