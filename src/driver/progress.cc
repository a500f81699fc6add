#include "driver/progress.h"

#include "driver/console.h"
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

void ShowProgress(Console& console, std::string_view label, uint16_t& counter, bool final) {
  if (final || counter == 1 || counter % 100 == 0) ShowCounter(console, label, counter);
  if (final) {
    console.WriteLineEnd();
  } else {
    console.WriteCr();
  }
  ++counter;
}

}  // namespace foliweld
