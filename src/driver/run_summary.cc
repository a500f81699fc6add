/*
 * Scans the identifier table after the conversion for entries whose page record still has topic
 * number 0. PrintRunSummary writes their count among the console figures, and ListUnmatched names
 * them as warnings in a scan of its own. Both rely on the same test, so list and figure agree as
 * long as the table and its records stay unchanged between the two calls.
 */
#include "driver/run_summary.h"

#include <algorithm>
#include <vector>

#include "index/page_ref.h"

namespace foliweld {

// An entry with a page record that no topic matched, unless its key is an object key.
static bool IsUnmatched(RunState& run, std::string_view key, TableValue value) {
  // The order of the tests matters: a value of kNoBlock has no record to read, and back() needs a
  // key that is not empty. "TLink." is left out, while "TLink.SetSpeed" and ".Reset" count.
  return value != kNoBlock && (key.empty() || key.back() != '.') &&
         PageRef(run.runtime.heap(), value).TopicNumber() == 0;
}

bool CountUnmatched(RunState& run, std::string_view key, TableValue value, NameTable&) {
  if (IsUnmatched(run, key, value)) ++run.UnmatchedCount;
  return true;
}

void ListUnmatched(RunState& run) {
  struct Unmatched {
    uint32_t line;
    std::string_view key;  // in the table, which no longer changes
  };
  std::vector<Unmatched> unmatched;
  run.IdentTable.ForEach([&run, &unmatched](std::string_view key, TableValue value, NameTable&) {
    if (IsUnmatched(run, key, value)) unmatched.push_back({run.origins.LineOf(value), key});
    return true;
  });
  // The table is not walked in index order, hence the sort by the line that made each record.
  std::sort(unmatched.begin(), unmatched.end(),
            [](const Unmatched& a, const Unmatched& b) { return a.line < b.line; });
  for (const Unmatched& entry : unmatched) {
    run.runtime.Warn({run.files_read.index(), false, entry.line}, "no topic for ", entry.key);
  }
}

static void WriteFigure(Console& console, int32_t number, std::string_view label) {
  console.WriteNumber(number, 10);
  console.WriteText(label);
  console.WriteLineEnd();
}

void PrintRunSummary(RunState& run, std::string_view copyName) {
  // Without this reset a second summary would add to the first one's count.
  run.UnmatchedCount = 0;
  run.IdentTable.ForEach([&run](std::string_view key, TableValue value, NameTable& table) {
    return CountUnmatched(run, key, value, table);
  });
  Console& console = run.runtime.console();
  // Read once, so that used and left add up to StartFree: 32904 used of 655360 leaves 622456.
  uint32_t free_now = run.runtime.heap().FreeBytes();
  console.WriteLineEnd();
  console.WriteText("Summary:");
  console.WriteLineEnd();
  WriteFigure(console, run.IdentCount, "  Identifiers");
  WriteFigure(console, run.QualifiedCount, "  Qualified identifiers");
  WriteFigure(console, run.ObjectCount, "  Object or unit names");
  // The memory figures are 32-bit, as the console's numbers are; both lie within the heap's budget.
  WriteFigure(console, static_cast<int32_t>(run.StartFree - free_now),
              "  Bytes used for identifiers");
  WriteFigure(console, static_cast<int32_t>(free_now), "  Bytes left");
  WriteFigure(console, run.UnmatchedCount, "  Unmatched dictionary entries");
  console.WriteLineEnd();
  console.WriteText("Now run TIPBUILD ");
  console.WriteText(copyName);
  console.WriteLineEnd();
}

}  // namespace foliweld
