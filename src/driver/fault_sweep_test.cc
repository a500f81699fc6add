// Every fault point of a run, one at a time: the k-th heap request refused, the k-th read, write,
// close or console write failed, each file's first open refused, for every k that a clean run
// reaches. Each stopped run is held against the clean run cut at the same point: the same
// operations up to the fault, nothing but console output after it, the files exactly as the clean
// run had them there (whole buffers written, nothing else), and the console as it stood then
// followed by the run's last words.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "driver/program.h"
#include "support/fake_host.h"
#include "support/fake_system.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

using Event = HostEvent;

using Files = std::map<std::string, std::string>;  // full name to contents

struct Tree {
  std::string label;
  std::vector<std::pair<std::string, std::string>> files;
  bool terminal = false;  // standard output a terminal: the console writes everything at once
};

struct Outcome {
  int exit_code = -1;
  std::string console;
  Files sources;  // the tree's files, before the run
  Files files;    // the tree's files and every file the run created, after it
  std::vector<Event> events;
  uint64_t heap_requests = 0;
  bool terminal = false;

  size_t Count(Event::Kind kind) const {
    size_t n = 0;
    for (const Event& e : events) n += e.kind == kind;
    return n;
  }
  // Position in the log of the k-th operation of a kind (k from 1).
  size_t Nth(Event::Kind kind, uint64_t k) const {
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].kind == kind && --k == 0) return i;
    }
    ADD_FAILURE() << "no operation " << k << " of kind " << kind;
    return events.size();
  }
};

Outcome RunTree(const Tree& tree, const std::function<void(FakeHost&)>& arrange = {}) {
  FakeHost host;
  Outcome out;
  for (const auto& [name, contents] : tree.files) {
    host.AddFile(name, contents);
    out.sources[host.FullName(name)] = contents;
  }
  host.SetTerminal(tree.terminal);
  out.terminal = tree.terminal;
  if (arrange) arrange(host);
  out.exit_code = test_support::ExitCodeOf([&host] {
    FakeSystem system;
    return RunProgram(host, system);
  });
  out.console = host.console();
  out.events = host.events();
  out.heap_requests = host.Count(Event::kHeapRequest);
  for (const auto& [name, contents] : out.sources) {
    if (host.HasFile(name)) out.files[name] = host.FileContents(name);
  }
  for (const Event& e : out.events) {
    if (e.kind == Event::kCreate && e.result == 0) out.files[e.file] = host.FileContents(e.file);
  }
  return out;
}

// The files as the clean run had them before its operation `p`.
Files FilesBefore(const Outcome& clean, size_t p) {
  Files files = clean.sources;
  for (size_t i = 0; i < p; ++i) {
    const Event& e = clean.events[i];
    if (e.kind == Event::kCreate) files[e.file].clear();
    if (e.kind == Event::kWrite) files[e.file] += e.bytes;
  }
  return files;
}

std::string ConsoleBefore(const Outcome& clean, size_t p) {
  std::string console;
  for (size_t i = 0; i < p; ++i) {
    if (clean.events[i].kind == Event::kConsole) console += clean.events[i].bytes;
  }
  return console;
}

bool SameOperation(const Event& a, const Event& b) {
  return a.kind == b.kind && a.file == b.file && a.size == b.size && a.bytes == b.bytes &&
         a.result == b.result;
}

// How the run must have stopped: the operation of the clean run that it did not get past, whether
// that operation itself failed (false: the run stopped before it, on a refused heap request), and
// the run's last words on the console.
struct Stop {
  size_t at;
  bool operation_failed;
  int exit_code;
  std::string last_words;  // a fatal message line; empty for a runtime error report
};

// The console text without the erases to the end of the line that a terminal gets.
std::string WithoutErases(std::string text) {
  for (size_t at; (at = text.find("\x1b[K")) != std::string::npos;) text.erase(at, 3);
  return text;
}

void ExpectStoppedAt(const Outcome& clean, const Outcome& run, const Stop& stop) {
  EXPECT_EQ(stop.exit_code, run.exit_code);
  ASSERT_LE(stop.at, clean.events.size());
  ASSERT_LE(stop.at, run.events.size());
  for (size_t i = 0; i < stop.at; ++i) {
    ASSERT_TRUE(SameOperation(clean.events[i], run.events[i])) << "operation " << i;
  }
  size_t after = stop.at;
  if (stop.operation_failed) {
    ASSERT_LT(stop.at, run.events.size());
    EXPECT_EQ(clean.events[stop.at].kind, run.events[stop.at].kind);
    EXPECT_EQ(clean.events[stop.at].file, run.events[stop.at].file);
    EXPECT_NE(0, run.events[stop.at].result);
    ++after;
    // A copy whose last write, at close, failed is closed all the same.
    const Event& failed = clean.events[stop.at];
    if (failed.kind == Event::kWrite && stop.at + 1 < clean.events.size() &&
        clean.events[stop.at + 1].kind == Event::kClose &&
        clean.events[stop.at + 1].handle == failed.handle) {
      ASSERT_LT(after, run.events.size());
      EXPECT_EQ(Event::kClose, run.events[after].kind);
      EXPECT_EQ(failed.file, run.events[after].file);
      ++after;
    }
  }
  // After the stop: the console's last words, then one line on standard error that repeats them.
  ASSERT_LT(after, run.events.size());
  const Event& error_line = run.events.back();
  EXPECT_EQ(Event::kError, error_line.kind);
  for (size_t i = after; i + 1 < run.events.size(); ++i) {
    EXPECT_EQ(Event::kConsole, run.events[i].kind) << "operation " << i << " after the stop";
  }

  EXPECT_EQ(FilesBefore(clean, stop.at), run.files);

  // The console: what the clean run had shown by then, what was still held back (on a terminal,
  // progress CRs only; elsewhere whatever the console had gathered for its next block), and the
  // last words.
  const std::string console = WithoutErases(run.console);
  size_t words_at =
      stop.last_words.empty() ? console.rfind("Runtime error ") : console.rfind(stop.last_words);
  ASSERT_NE(std::string::npos, words_at) << console;
  std::string words = console.substr(words_at);
  if (stop.last_words.empty()) {
    EXPECT_TRUE(test_support::IsRuntimeErrorReport(words, stop.exit_code));
  } else {
    EXPECT_EQ(stop.last_words, words);
  }
  const std::string error_text = ": error: " + words.substr(0, words.size() - 2) + "\n";
  EXPECT_TRUE(error_line.bytes.ends_with(error_text)) << error_line.bytes;
  std::string shown = console.substr(0, words_at);
  std::string before = WithoutErases(ConsoleBefore(clean, stop.at));
  ASSERT_EQ(0, shown.compare(0, before.size(), before)) << shown;
  if (run.terminal) {
    EXPECT_EQ(std::string::npos, shown.find_first_not_of('\r', before.size())) << shown;
  }
  EXPECT_EQ(0, WithoutErases(clean.console).compare(0, shown.size(), shown));
}

void ExpectSameRun(const Outcome& clean, const Outcome& run) {
  EXPECT_EQ(clean.exit_code, run.exit_code);
  EXPECT_EQ(clean.files, run.files);
  EXPECT_EQ(clean.console, run.console);
}

// For each file opened, in the order of the opens: the position of its open in the log and the
// buffer it worked through, as its reads ask for it (the whole buffer) or as its first write
// shows it (a full buffer, every copy being longer than 128 bytes).
struct OpenFile {
  size_t opened_at;
  uint32_t buffer;
};

std::vector<OpenFile> OpenFiles(const Outcome& run) {
  std::vector<OpenFile> opens;
  std::map<int, size_t> by_handle;
  for (size_t i = 0; i < run.events.size(); ++i) {
    const Event& e = run.events[i];
    if ((e.kind == Event::kOpenRead || e.kind == Event::kCreate) && e.result == 0) {
      by_handle[e.handle] = opens.size();
      opens.push_back({i, 0});
    } else if (e.kind == Event::kRead || e.kind == Event::kWrite) {
      OpenFile& file = opens[by_handle.at(e.handle)];
      if (file.buffer == 0) file.buffer = e.size;
    }
  }
  return opens;
}

std::string Repeat(const std::string& line, int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += line + " " + std::to_string(i) + "\r\n";
  return text;
}

const std::string kIndex =
    "; Comvanta identifiers\r\n"
    "SetSpeed (TLink) 112\r\n"
    "ClearLine (TLink) 115\r\n"
    "SetSpeed (TBuffer) 240\r\n"
    "Open (TLink) 20\r\n"
    "Close 21\r\n"
    "\r\n"
    "Flush (TBuffer) 30\r\n";

// An ambiguous identifier, a top-level file of several built-in buffers including a file in a
// subdirectory that fills more than one 16384-byte buffer.
Tree SampleTree() {
  return {
      "sample",
      {{"COMVIND.TXT", kIndex},
       {"COMV.TXT", ";Comvanta help\r\n!BIAS 100\r\n!TOPIC 1 Open\r\nOpen starts the link.\r\n" +
                        Repeat("Open takes its options from the link record, line", 20) +
                        "\r\n;!MANPAGE\r\nReference: Pg 19\r\n"
                        "!TOPIC 2 SetSpeed\r\nSets the speed; see TLink.SetSpeed.\r\n"
                        "!include parts\\link.txt\r\n"
                        "!TOPIC 3 Close\r\nClose ends it.\r\n" +
                        Repeat("Close waits for the buffer to drain, line", 20)},
       {"PARTS\\LINK.TXT",
        ";Link topics\r\n!TOPIC 10 ClearLine\r\nClearLine clears the line.\r\n" +
            Repeat("The link keeps the state of its line in a record of its own, line", 300) +
            "!TOPIC 11 SetSpeed\r\nSee TBuffer.SetSpeed.\r\n;end\r\n"}}};
}

// Includes three levels deep, each file in a directory of its own.
Tree DeepTree() {
  std::string filler = Repeat("A line of text that makes the copy longer than one small buffer", 3);
  return {"deep",
          {{"COMVIND.TXT", kIndex},
           {"COMV.TXT", "!TOPIC 1 Open\r\n" + filler + "!INCLUDE A.TXT\r\nafter A\r\n"},
           {"A.TXT", "!TOPIC 2 Close\r\n" + filler + "!INCLUDE SUB\\B.TXT\r\nafter B\r\n"},
           {"SUB\\B.TXT", "!TOPIC 3 Flush\r\n" + filler + "!INCLUDE SUB\\DEEP\\C.TXT\r\n"},
           {"SUB\\DEEP\\C.TXT", "!TOPIC 4 ClearLine\r\n" + filler}}};
}

// Each tree with standard output a pipe and a terminal.
std::vector<Tree> Trees() {
  std::vector<Tree> trees;
  for (Tree tree : {SampleTree(), DeepTree()}) {
    trees.push_back(tree);
    tree.label += " on a terminal";
    tree.terminal = true;
    trees.push_back(tree);
  }
  return trees;
}

constexpr uint64_t kSweepLimit = 5000;  // far beyond any count of the trees above

TEST(FaultSweepTest, CleanRunsConvertEveryFileThroughWholeBuffers) {
  for (const Tree& tree : Trees()) {
    SCOPED_TRACE(tree.label);
    Outcome clean = RunTree(tree);
    ASSERT_EQ(0, clean.exit_code) << clean.console;
    EXPECT_NE(std::string::npos, clean.console.find("Now run TIPBUILD COMV.NEW\r\n"));
    EXPECT_EQ(2 * tree.files.size() - 1, clean.files.size()) << "a copy of every help source";
    EXPECT_NE(std::string::npos,
              clean.files["C:\\COMV.NEW"].find("\r\n;!MANPAGE\r\nReference: Pg 20\r\n"));

    // Each copy is written in whole buffers, the last part at close: 128 bytes at the top level,
    // 16384 below it.
    std::map<int, std::vector<const Event*>> writes;
    for (const Event& e : clean.events) {
      if (e.kind == Event::kWrite) writes[e.handle].push_back(&e);
    }
    ASSERT_EQ(tree.files.size() - 1, writes.size());
    for (const auto& [handle, list] : writes) {
      SCOPED_TRACE(list.front()->file);
      uint32_t buffer = list.front()->file == "C:\\COMV.NEW" ? 128 : 16384;
      for (size_t i = 0; i + 1 < list.size(); ++i) EXPECT_EQ(buffer, list[i]->size);
      EXPECT_LE(list.back()->size, buffer);
      EXPECT_GT(list.back()->size, 0u);
    }
  }
}

TEST(FaultSweepTest, EveryRefusedHeapRequest) {
  const FaultKind& heap = FaultKindOf(Event::kHeapRequest);
  for (const Tree& tree : Trees()) {
    SCOPED_TRACE(tree.label);
    Outcome clean = RunTree(tree);
    ASSERT_EQ(0, clean.exit_code);
    std::vector<OpenFile> clean_opens = OpenFiles(clean);
    size_t buffered = 0;
    for (const OpenFile& open : clean_opens) buffered += open.buffer > 128;
    size_t fallbacks = 0;
    size_t stops = 0;
    for (uint64_t k = 1; k < kSweepLimit; ++k) {
      SCOPED_TRACE("heap request " + std::to_string(k));
      Outcome run = RunTree(tree, [k](FakeHost& host) { host.Inject(heap, k); });
      if (run.heap_requests < k) {
        ExpectSameRun(clean, run);
        break;
      }
      size_t at = 0;
      while (at < clean.events.size() && clean.events[at].heap_requests < k) ++at;
      if (run.exit_code == 0) {
        // A text buffer: the file works through its built-in one and nothing else changes.
        ++fallbacks;
        ExpectSameRun(clean, run);
        std::vector<OpenFile> opens = OpenFiles(run);
        ASSERT_EQ(clean_opens.size(), opens.size());
        std::vector<size_t> changed;
        for (size_t j = 0; j < opens.size(); ++j) {
          if (opens[j].buffer != clean_opens[j].buffer) changed.push_back(j);
        }
        ASSERT_EQ(1u, changed.size());
        EXPECT_EQ(128u, opens[changed[0]].buffer);
        EXPECT_TRUE(clean_opens[changed[0]].opened_at == at ||
                    clean_opens[changed[0]].opened_at == at + 1);
      } else {
        // The table's slots, an entry or a page record: the run cannot go on.
        ++stops;
        ExpectStoppedAt(clean, run, {at, false, heap.exit_code, ""});
      }
    }
    EXPECT_EQ(buffered, fallbacks);
    EXPECT_EQ(clean.heap_requests, fallbacks + stops);
  }
}

TEST(FaultSweepTest, EveryFailedReadWriteCloseAndConsoleWrite) {
  for (const Tree& tree : Trees()) {
    SCOPED_TRACE(tree.label);
    Outcome clean = RunTree(tree);
    ASSERT_EQ(0, clean.exit_code);
    for (const FaultKind& fault : kFaultKinds) {
      if (fault.operation == Event::kHeapRequest) continue;  // swept above
      SCOPED_TRACE(fault.label);
      size_t points = 0;
      for (uint64_t k = 1; k < kSweepLimit; ++k) {
        SCOPED_TRACE(std::to_string(k));
        Outcome run = RunTree(tree, [&fault, k](FakeHost& host) { host.Inject(fault, k); });
        if (run.Count(fault.operation) < k) {
          ExpectSameRun(clean, run);
          break;
        }
        ++points;
        ExpectStoppedAt(clean, run, {clean.Nth(fault.operation, k), true, fault.exit_code, ""});
        if (HasFatalFailure()) return;
      }
      EXPECT_EQ(clean.Count(fault.operation), points);
    }
  }
}

TEST(FaultSweepTest, EveryFileThatCannotBeOpened) {
  for (const Tree& tree : Trees()) {
    SCOPED_TRACE(tree.label);
    Outcome clean = RunTree(tree);
    ASSERT_EQ(0, clean.exit_code);
    std::map<std::string, size_t> first_open;
    for (size_t i = 0; i < clean.events.size(); ++i) {
      const Event& e = clean.events[i];
      if (e.kind == Event::kOpenRead || e.kind == Event::kCreate) first_open.emplace(e.file, i);
    }
    ASSERT_EQ(2 * tree.files.size() - 1, first_open.size());
    for (const auto& [file, at] : first_open) {
      SCOPED_TRACE(file);
      std::string name = file;
      Outcome run = RunTree(tree, [name](FakeHost& host) { host.FailOpen(name, 5); });
      const std::string& given = clean.events[at].given;
      std::string message = given == "COMVIND.TXT" ? "Unable to open COMVIND.TXT\r\n"
                                                   : "Unable to Open " + given + "; Error=5\r\n";
      ExpectStoppedAt(clean, run, {at, true, 255, message});
    }

    // The index gone between its two passes.
    SCOPED_TRACE("index removed before its second pass");
    Outcome run = RunTree(tree, [](FakeHost& host) { host.RemoveOnOpen("COMVIND.TXT", 2); });
    Outcome expected = clean;
    expected.sources.erase("C:\\COMVIND.TXT");
    ExpectStoppedAt(expected, run,
                    {clean.Nth(Event::kOpenRead, 2), true, 255, "Unable to open COMVIND.TXT\r\n"});
  }
}

}  // namespace
}  // namespace foliweld
