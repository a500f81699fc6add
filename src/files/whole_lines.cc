/*
 * Finds which input bytes may be copied and moves them between the two buffers, advancing both
 * positions; bounds and room are the caller's to check.
 */
#include "files/whole_lines.h"

#include <cstring>

#include "runtime/runtime.h"

namespace foliweld {

WholeLineSpan SpanForWholeLines(const TextFile& in, const TextFile& out) {
  // Starts out empty, with both ends at the read position, which CopyWholeLinesWith takes as
  // nothing to copy.
  WholeLineSpan span{in.position, in.position};
  if (in.runtime->IoStatus != 0 || in.mode != TextFile::Mode::kReading ||
      out.mode != TextFile::Mode::kWriting) {
    return span;
  }
  if (in.end > in.position) span.in_stop = in.end;
  return span;
}

void TakeBytesAsTheyStand(TextFile& in, TextFile& out, uint32_t end) {
  uint32_t n = end - in.position;
  std::memcpy(out.buffer + out.position, in.buffer + in.position, n);
  out.position += n;
  in.position += n;
}

void TakeLineWithNewEnd(TextFile& in, TextFile& out, std::string_view line, uint32_t next) {
  uint8_t* to = out.buffer + out.position;
  std::memcpy(to, line.data(), line.size());
  out.position += static_cast<uint32_t>(line.size()) + PutLineEnd(to + line.size());
  in.position = next;
}

}  // namespace foliweld
