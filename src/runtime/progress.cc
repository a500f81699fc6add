#include "runtime/progress.h"

#include <cstring>

#include "runtime/console.h"
#include "text/dos_line.h"

namespace foliweld {

// The width of the counter's field, and the blanks between it and the label.
static constexpr uint32_t kCounterWidth = 10;
static constexpr std::string_view kAfterCounter = "   ";

// The visible part of a progress line: the counter right-justified in its field, the blanks and
// the label, at most kMaxLineLength characters in all, put together in place. Kept apart from
// ShowProgress, which runs for every line read, so that the call that shows nothing stays cheap.
[[gnu::noinline]] static void ShowCounter(Console& console, std::string_view label,
                                          uint16_t counter) {
  char line[kMaxLineLength];
  std::memset(line, ' ', kCounterWidth);
  uint32_t digit = kCounterWidth;
  do {
    line[--digit] = static_cast<char>('0' + counter % 10);
    counter = static_cast<uint16_t>(counter / 10);
  } while (counter != 0);
  std::memcpy(line + kCounterWidth, kAfterCounter.data(), kAfterCounter.size());
  const size_t used = kCounterWidth + kAfterCounter.size();
  const size_t n = label.size() < sizeof line - used ? label.size() : sizeof line - used;
  std::memcpy(line + used, label.data(), n);
  console.WriteText(std::string_view(line, used + n));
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

// How many lines from counter on pass without showing the counter (0 when it shows at once).
static uint32_t LinesBeforeCounterShows(uint16_t counter) {
  if (ShowsCounter(counter)) return 0;
  // The next multiple of 100, or the wrap to 0 (which is one) after 65535.
  uint32_t next = counter - counter % 100 + 100u;
  return (next < 65536u ? next : 65536u) - counter;
}

void ShowProgressOfLines(Console& console, std::string_view label, uint16_t& counter,
                         uint32_t lines) {
  if (!console.ProgressShown()) {
    counter = static_cast<uint16_t>(counter + lines);
    return;
  }
  while (lines > 0) {
    // The lines up to the next that shows the counter are a lone CR each, held together.
    uint32_t quiet = LinesBeforeCounterShows(counter);
    if (quiet >= lines) {
      console.WriteCrs(lines);
      counter = static_cast<uint16_t>(counter + lines);
      return;
    }
    console.WriteCrs(quiet);
    counter = static_cast<uint16_t>(counter + quiet);
    ShowProgress(console, label, counter, false);
    lines -= quiet + 1;
  }
}

}  // namespace foliweld
