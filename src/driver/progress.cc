#include "driver/progress.h"

#include "driver/console.h"
#include "text/bounded_string.h"
#include "text/number_text.h"

namespace foliweld {

void ShowProgress(Console& console, std::string_view label, uint16_t& counter, bool final) {
  if (final || counter == 1 || counter % 100 == 0) {
    Text line = PadLeft(LongToText(counter), 10, ' ');
    line.Append("   ");
    line.Append(label);
    console.WriteText(line);
    console.EraseToLineEnd();
  }
  if (final) {
    console.WriteLineEnd();
  } else {
    console.WriteCr();
  }
  ++counter;
}

}  // namespace foliweld
