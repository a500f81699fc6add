#include "files/whole_lines.h"

#include <cstring>

#include "runtime/runtime.h"

namespace foliweld {

static_assert(sizeof(TextFile::builtin) % 64 == 0, "whole lines are looked for in 64-byte blocks");

WholeLineSpan SpanForWholeLines(const TextFile& in, const TextFile& out) {
  WholeLineSpan span{in.position, in.position};
  if (in.runtime->IoStatus != 0 || in.mode != TextFile::Mode::kReading ||
      out.mode != TextFile::Mode::kWriting) {
    return span;
  }
  uint32_t text_end = in.text_end < in.end ? in.text_end : in.end;
  uint32_t available = text_end > in.position ? text_end - in.position : 0;
  uint32_t room = out.size - out.position;  // never 0: a full buffer is written at once
  span.stop += available < room ? available : room - 1;
  return span;
}

void TakeWholeLines(TextFile& in, TextFile& out, uint32_t end) {
  // The lines go as they stand, so the bytes of the copy are the bytes read.
  uint32_t n = end - in.position;
  std::memcpy(out.buffer + out.position, in.buffer + in.position, n);
  out.position += n;
  in.position += n;
}

}  // namespace foliweld
