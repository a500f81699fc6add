#include "index/index_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "index/page_ref.h"
#include "run/run_state.h"
#include "support/fake_host.h"
#include "support/sample_index.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

using test_support::Crs;
using test_support::IsRuntimeErrorReport;

using namespace std::string_literals;  // for index lines that hold NUL characters

// Key as stored to its page text, or to nothing for an entry without a value.
using Entries = std::map<std::string, std::optional<std::string>>;

constexpr char kHeader[] = "\r\nLoading Identifiers:\r\n";
constexpr char kUnableToOpen[] = "Unable to open COMVIND.TXT\r\n";

std::string Shown(uint64_t n) { return test_support::Shown(n, "COMVIND.TXT"); }

// One load of an index on a fake host, set up as the driver leaves things before the load.
struct Load {
  FakeHost host;
  Runtime runtime{host};
  RunState run{runtime};
  int exit_code = -1;  // -1 while the load returned normally
  uint32_t start_free = 0;

  Load() {
    StartRun(run);
    start_free = runtime.heap().FreeBytes();
  }
  explicit Load(const std::string& index) : Load() { host.AddFile("COMVIND.TXT", index); }

  Load& Run() {
    exit_code = test_support::ExitCodeOf([this] {
      LoadIdentifiers(run, "COMVIND.TXT");
      runtime.console().Flush();
    });
    return *this;
  }
  Entries Table() {
    Entries entries;
    run.IdentTable.ForEach([&](std::string_view key, TableValue value, NameTable&) {
      entries[std::string(key)] =
          value == kNoBlock ? std::nullopt
                            : std::optional<std::string>(PageRef(runtime.heap(), value).PageText());
      return true;
    });
    return entries;
  }
  uint32_t BytesUsed() { return start_free - host.heap().FreeBytes(); }
  // What the console shows after the last "Runtime error" report, from that report on.
  std::string Report() const {
    size_t at = host.console().rfind("Runtime error ");
    return at == std::string::npos ? std::string() : host.console().substr(at);
  }
};

// Heap taken by one key (length byte, characters, 4-byte value) and one page record (topic
// number, length byte, characters), each rounded up to 8.
uint32_t KeyBytes(size_t length) { return Heap::Accounted(static_cast<uint32_t>(length) + 5); }
uint32_t RecordBytes(size_t length) { return Heap::Accounted(static_cast<uint32_t>(length) + 3); }

using test_support::kSampleIndex;

TEST(LoadIdentifiersTest, SampleIndexFillsTheTable) {
  Load load(kSampleIndex);
  load.Run();
  ASSERT_EQ(-1, load.exit_code) << load.host.console();
  EXPECT_EQ((Entries{{"SetSpeed", std::nullopt},
                     {"ClearLine", "115"},
                     {"TLink.", std::nullopt},
                     {"TBuffer.", std::nullopt},
                     {"TLink.SetSpeed", "112"},
                     {"TBuffer.SetSpeed", "240"}}),
            load.Table());
  EXPECT_EQ(2, load.run.IdentCount);
  EXPECT_EQ(2, load.run.ObjectCount);
  EXPECT_EQ(3, load.run.QualifiedCount);
  // Each pass shows line 1 and a CR per line; pass 1 closes with 8 unshown, pass 2 with 8 shown.
  EXPECT_EQ(kHeader + Shown(1) + Crs(7) + Crs(1) + Shown(1) + Crs(7) + Shown(8) + "\r\n",
            load.host.console());
  // The records of SetSpeed (112, released when it turned ambiguous) and of the second
  // TLink.SetSpeed (113, refused) are back in the heap, and so are both text buffers.
  EXPECT_EQ(KeyBytes(8) + KeyBytes(9) + KeyBytes(6) + KeyBytes(8) + KeyBytes(14) + KeyBytes(16) +
                3 * RecordBytes(3),
            load.BytesUsed());
  EXPECT_EQ(0, load.host.open_files());
}

TEST(LoadIdentifiersTest, EntriesAndCounters) {
  const std::string name79(79, 'n');
  const std::string object79(79, 'O');
  struct Case {
    const char* label;
    std::string index;
    uint16_t idents, qualified, objects;
    Entries entries;
  };
  const Case cases[] = {
      {"empty file", "", 0, 0, 0, {}},
      {"comments and empty lines only", ";A (T) 1\r\n\r\n;B 2\r\n\r\n", 0, 0, 0, {}},
      {"identifier on three lines",
       "Open (TLink) 1\r\nOpen 2\r\nOpen (TBuffer) 3\r\n",
       1,
       2,
       2,
       {{"Open", std::nullopt},
        {"TLink.", std::nullopt},
        {"TBuffer.", std::nullopt},
        {"TLink.Open", "1"},
        {"TBuffer.Open", "3"}}},
      {"twice without objects", "A 1\r\nA 2\r\n", 1, 0, 0, {{"A", std::nullopt}}},
      {"twice, once with an object",
       "A (T) 1\r\nA 2\r\n",
       1,
       1,
       1,
       {{"A", std::nullopt}, {"T.", std::nullopt}, {"T.A", "1"}}},
      {"once with an object", "A (T) 1\r\n", 1, 0, 1, {{"A", "1"}, {"T.", std::nullopt}}},
      {"object in other letter cases",
       "A (TLink) 1\r\nB (TLINK) 2\r\nC (tlink) 3\r\n",
       3,
       0,
       1,
       {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"TLink.", std::nullopt}}},
      {"same identifier and object twice, in other letter case",
       "Reset (TPort) 20\r\nreset (tport) 22\r\n",
       1,
       2,
       1,
       {{"Reset", std::nullopt}, {"TPort.", std::nullopt}, {"TPort.Reset", "20"}}},
      {"names of 79 characters",
       name79 + " (" + object79 + ") 1\r\n" + name79 + " 2\r\n",
       1,
       1,
       1,
       {{name79, std::nullopt}, {object79 + ".", std::nullopt}, {object79 + "." + name79, "1"}}},
      {"empty page text", "A (T)\r\nB \r\n", 2, 0, 1, {{"A", ""}, {"B", ""}, {"T.", std::nullopt}}},
      {"line longer than 255 characters",
       "A (T) " + std::string(300, 'x') + "\r\nB 2\r\n",
       2,
       0,
       1,
       {{"A", std::string(255 - 6, 'x')}, {"B", "2"}, {"T.", std::nullopt}}},
      {"no blank, leading blank, tab instead of blank",
       "Alone\r\n Lead 5\r\nTab\t5\r\nTab\t(T)\t5\r\n",
       0,
       0,
       0,
       {}},
      {"tabs and NUL characters",
       "A\tB 5\r\nN\0ul (O\0b) 7\r\n\0 8\r\n"s,
       3,
       0,
       1,
       {{"A\tB", "5"}, {"N\0ul"s, "7"}, {"O\0b."s, std::nullopt}, {"\0"s, "8"}}},
      {"a blank in a name",
       "Set#Speed (T) 1\r\n",
       1,
       0,
       1,
       {{"Set Speed", "1"}, {"T.", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Load load(c.index);
    load.Run();
    ASSERT_EQ(-1, load.exit_code) << load.host.console();
    EXPECT_EQ(c.entries, load.Table());
    EXPECT_EQ(c.idents, load.run.IdentCount);
    EXPECT_EQ(c.qualified, load.run.QualifiedCount);
    EXPECT_EQ(c.objects, load.run.ObjectCount);
  }
}

TEST(LoadIdentifiersTest, ProgressCountsEveryLineReadInBothPasses) {
  // 250 lines, most of them comments and empty lines.
  std::string index;
  for (int i = 1; i <= 250; ++i) index += i % 2 ? ";comment\r\n" : i % 3 ? "\r\n" : "A 1\r\n";
  Load load(index);
  load.Run();
  ASSERT_EQ(-1, load.exit_code);
  const std::string pass = Shown(1) + Crs(99) + Shown(100) + Crs(100) + Shown(200) + Crs(51);
  EXPECT_EQ(kHeader + pass + Crs(1) + pass + Shown(251) + "\r\n", load.host.console());
}

TEST(LoadIdentifiersTest, RefusedQualifiedNameGivesItsRecordBack) {
  // The third line repeats the qualified name of the first: it is counted, refused and its
  // record released, so the heap ends as it does without that line.
  const std::string two = "Reset (TPort) 20\r\nReset (TQueue) 41\r\n";
  Load with(two + "RESET (tport) 22 and a longer page text\r\n");
  Load without(two);
  with.Run();
  without.Run();
  ASSERT_EQ(-1, with.exit_code);
  ASSERT_EQ(-1, without.exit_code);
  EXPECT_EQ(3, with.run.QualifiedCount);
  EXPECT_EQ(2, without.run.QualifiedCount);
  EXPECT_EQ(without.Table(), with.Table());
  EXPECT_EQ(without.BytesUsed(), with.BytesUsed());
}

// count identifiers, each named once: I0000 to I7999 and on.
std::string Identifiers(int count) {
  std::string index;
  char line[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "I%04d 1\r\n", i);
    index += line;
  }
  return index;
}

TEST(LoadIdentifiersTest, TableHoldsAtMost8000Keys) {
  // One ambiguous identifier with n objects: 1 + n keys in pass 1, n more in pass 2.
  auto objects = [](int n) {
    std::string index;
    for (int i = 0; i < n; ++i) index += "X (O" + std::to_string(i) + ") 1\r\n";
    return index;
  };
  struct Case {
    const char* label;
    std::string index;
    int exit_code;
    uint16_t idents, qualified, objects;
  };
  const Case cases[] = {
      {"8000 identifiers", Identifiers(8000), -1, 8000, 0, 0},
      {"8001 identifiers", Identifiers(8001), 203, 8000, 0, 0},
      {"7999 keys with qualified names", objects(3999), -1, 1, 3999, 3999},
      {"8001st key a qualified name", objects(4000), 203, 1, 4000, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Load load(c.index);
    load.Run();
    EXPECT_EQ(c.exit_code, load.exit_code);
    EXPECT_EQ(c.idents, load.run.IdentCount);
    EXPECT_EQ(c.qualified, load.run.QualifiedCount);
    EXPECT_EQ(c.objects, load.run.ObjectCount);
    if (c.exit_code == 203) {
      EXPECT_TRUE(IsRuntimeErrorReport(load.Report(), 203));
    }
  }
}

TEST(LoadIdentifiersTest, StopsAtTheLineWhoseKeyDoesNotFit) {
  Load load(Identifiers(8001));
  load.Run();
  ASSERT_EQ(203, load.exit_code);
  // The progress of line 8000, its CR and the CR of line 8001, then the report.
  const std::string before = Shown(8000) + Crs(2);
  const std::string& console = load.host.console();
  const std::string report = load.Report();
  ASSERT_GE(console.size(), before.size() + report.size());
  EXPECT_EQ(before, console.substr(console.size() - report.size() - before.size(), before.size()));
}

TEST(LoadIdentifiersTest, PageTextsThatExhaustTheHeapStopTheRun) {
  // Records of 3 + 240 bytes (248 accounted) and keys of 5 + 5 (16), in what the slot array and
  // the 32768-byte buffer of pass 1 leave of the heap.
  const int fit = (655360 - 32768 - 32768) / (248 + 16);
  std::string index;
  char name[16];
  for (int i = 0; i < fit + 100; ++i) {
    std::snprintf(name, sizeof name, "I%04d ", i);
    index += name + std::string(240, 'p') + "\r\n";
  }
  Load load(index);
  load.Run();
  EXPECT_EQ(203, load.exit_code);
  EXPECT_EQ(fit, load.run.IdentCount);
  EXPECT_TRUE(IsRuntimeErrorReport(load.Report(), 203));
}

TEST(LoadIdentifiersTest, RefusedHeapRequests) {
  // The requests of a one-line index, in order: the buffer of pass 1, the line's record, its
  // key, its object key, the buffer of pass 2.
  struct Case {
    uint64_t request;
    int exit_code;
    uint16_t idents, objects;
    uint32_t first_read, last_read;  // sizes asked of the host
  };
  const Case cases[] = {
      {1, -1, 1, 1, 128, 32768},  // pass 1 reads through the built-in buffer
      {2, 203, 0, 0, 32768, 32768}, {3, 203, 0, 0, 32768, 32768}, {4, 203, 1, 0, 32768, 32768},
      {5, -1, 1, 1, 32768, 128},  // pass 2 reads through the built-in buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("request " + std::to_string(c.request));
    Load load("A (T) 1\r\n");
    load.host.heap().RefuseRequest(c.request);
    load.Run();
    EXPECT_EQ(c.exit_code, load.exit_code);
    EXPECT_EQ(c.idents, load.run.IdentCount);
    EXPECT_EQ(c.objects, load.run.ObjectCount);
    ASSERT_FALSE(load.host.read_sizes().empty());
    EXPECT_EQ(c.first_read, load.host.read_sizes().front());
    EXPECT_EQ(c.last_read, load.host.read_sizes().back());
    if (c.exit_code == 203) {
      EXPECT_TRUE(IsRuntimeErrorReport(load.Report(), 203));
    }
    if (c.exit_code == -1) {
      EXPECT_EQ((Entries{{"A", "1"}, {"T.", std::nullopt}}), load.Table());
    }
  }
}

TEST(LoadIdentifiersTest, IndexThatCannotBeOpened) {
  struct Case {
    const char* label;
    void (*arrange)(FakeHost&);
    std::string console;
  };
  const Case cases[] = {
      {"missing", [](FakeHost&) {}, kHeader + std::string(kUnableToOpen)},
      {"a directory", [](FakeHost& h) { h.AddDirectory("COMVIND.TXT"); },
       kHeader + std::string(kUnableToOpen)},
      {"open refused",
       [](FakeHost& h) {
         h.AddFile("COMVIND.TXT", kSampleIndex);
         h.FailOpen("COMVIND.TXT", kErrAccessDenied);
       },
       kHeader + std::string(kUnableToOpen)},
      {"removed between the passes",
       [](FakeHost& h) {
         h.AddFile("COMVIND.TXT", kSampleIndex);
         h.RemoveOnOpen("COMVIND.TXT", 2);
       },
       kHeader + Shown(1) + Crs(8) + kUnableToOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Load load;
    c.arrange(load.host);
    load.Run();
    EXPECT_EQ(255, load.exit_code);
    EXPECT_EQ(c.console, load.host.console());
  }
  // Removed between the passes: the table holds what pass 1 made of the file.
  Load load(kSampleIndex);
  load.host.RemoveOnOpen("COMVIND.TXT", 2);
  load.Run();
  EXPECT_EQ(255, load.exit_code);
  EXPECT_EQ((Entries{{"SetSpeed", std::nullopt},
                     {"ClearLine", "115"},
                     {"TLink.", std::nullopt},
                     {"TBuffer.", std::nullopt}}),
            load.Table());
  EXPECT_EQ(2, load.run.IdentCount);
  EXPECT_EQ(2, load.run.ObjectCount);
  EXPECT_EQ(0, load.run.QualifiedCount);
}

TEST(LoadIdentifiersTest, IndexSpelledInLowerCaseIsFound) {
  Load load;
  load.host.AddFile("comvind.txt", "A 1\r\n");
  load.Run();
  EXPECT_EQ(-1, load.exit_code);
  EXPECT_EQ((Entries{{"A", "1"}}), load.Table());
}

TEST(LoadIdentifiersTest, FailedReadOrCloseStopsWithItsErrorNumber) {
  // A read that fails at once, and the close of pass 1, after all its lines were shown.
  Load read("A 1\r\nB 2\r\n");
  read.host.FailRead(1, kErrReadFault);
  read.Run();
  EXPECT_EQ(30, read.exit_code);
  EXPECT_EQ(kHeader + read.Report(), read.host.console());
  EXPECT_TRUE(IsRuntimeErrorReport(read.Report(), 30));

  Load close("A 1\r\nB 2\r\n");
  close.host.FailClose(1, kErrWriteFault);
  close.Run();
  EXPECT_EQ(29, close.exit_code);
  EXPECT_EQ(kHeader + Shown(1) + Crs(2) + close.Report(), close.host.console());
  EXPECT_TRUE(IsRuntimeErrorReport(close.Report(), 29));
}

TEST(CheckAddTest, StatusDecidesBetweenGoingOnStoppingAndFatal) {
  struct Case {
    uint16_t status;
    int exit_code;
    const char* console;
  };
  const Case cases[] = {
      {0, -1, ""},
      {StatusDuplicate, -1, ""},
      {20000, -1, ""},
      {65535, -1, ""},
      {StatusNoRoom, 203, nullptr},
      {StatusNoMemory, 255, "Unable to add TLink.SetSpeed\r\n"},
      {StatusBadSize, 255, "Unable to add TLink.SetSpeed\r\n"},
      {19999, 255, "Unable to add TLink.SetSpeed\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("status " + std::to_string(c.status));
    Load load;
    load.run.IdentTable.Status = c.status;
    load.exit_code = test_support::ExitCodeOf([&load] { CheckAdd(load.run, "TLink.SetSpeed"); });
    EXPECT_EQ(c.exit_code, load.exit_code);
    if (c.console != nullptr) {
      EXPECT_EQ(c.console, load.host.console());
    } else {
      EXPECT_TRUE(IsRuntimeErrorReport(load.host.console(), 203));
    }
    if (c.exit_code == -1) {
      EXPECT_EQ(0, load.run.IdentTable.Status) << "taken and cleared";
    }
  }
}

// "Unable to add" names the index line whose add the table refused, on standard error.
TEST(CheckAddTest, AFatalAddNamesItsIndexLine) {
  Load load("; Comvanta identifiers\r\nAlpha 12\r\n");
  load.run.IdentTable.Status = 19999;  // pending: the table refuses the next add with it
  load.Run();
  EXPECT_EQ(255, load.exit_code);
  EXPECT_EQ("COMVIND.TXT:2: error: Unable to add Alpha\n", load.host.errors());
}

}  // namespace
}  // namespace foliweld
