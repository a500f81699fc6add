#include "driver/run_summary.h"

#include "index/page_ref.h"

namespace foliweld {

bool CountUnmatched(RunState& run, std::string_view key, TableValue value, NameTable&) {
  if (value != kNoBlock && (key.empty() || key.back() != '.') &&
      PageRef(run.runtime.heap(), value).TopicNumber() == 0) {
    ++run.UnmatchedCount;
  }
  return true;
}

static void WriteFigure(Console& console, int32_t number, std::string_view label) {
  console.WriteNumber(number, 10);
  console.WriteText(label);
  console.WriteLineEnd();
}

void PrintRunSummary(RunState& run, std::string_view copyName) {
  run.UnmatchedCount = 0;
  run.IdentTable.ForEach([&run](std::string_view key, TableValue value, NameTable& table) {
    return CountUnmatched(run, key, value, table);
  });
  Console& console = run.runtime.console();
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
