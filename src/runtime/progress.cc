#include "runtime/progress.h"

#include "runtime/console.h"
#include "text/bounded_string.h"
#include "text/number_text.h"

namespace foliweld {

// The visible part of a progress line. Kept apart from ShowProgress, which runs for every line
// read, so that the call that shows nothing stays cheap.
[[gnu::noinline]] static void ShowCounter(Console& console, std::string_view label,
                                          uint16_t counter) {
  Text line = PadLeft(LongToText(counter), 10, ' ');
  line.Append("   ");
  line.Append(label);
  console.WriteText(line);
  console.EraseToLineEnd();
}

// Whether a line that is not the last shows the counter: the first line and every hundredth.
static bool ShowsCounter(uint16_t counter) { return counter == 1 || counter % 100 == 0; }

void ShowProgress(Console& console, std::string_view label, uint16_t& counter, bool final) {
  if (console.ProgressShown()) {
    if (final || ShowsCounter(counter)) ShowCounter(console, label, counter);
    if (final) {
      console.WriteLineEnd();
    } else {
      console.WriteCr();
    }
  }
  ++counter;
}

uint32_t LinesBeforeCounterShows(uint16_t counter) {
  if (ShowsCounter(counter)) return 0;
  // The next multiple of 100, or the wrap to 0 (which is one) after 65535.
  uint32_t next = counter - counter % 100 + 100u;
  return (next < 65536u ? next : 65536u) - counter;
}

void PassOverLines(Console& console, uint16_t& counter, uint32_t lines) {
  if (console.ProgressShown()) console.WriteCrs(lines);
  counter = static_cast<uint16_t>(counter + lines);
}

}  // namespace foliweld
