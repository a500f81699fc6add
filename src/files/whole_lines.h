// Lines copied straight from a help source's input buffer to its copy's buffer. Nearly every
// line of a help source passes unchanged, and reading each into a text and writing it out again
// costs more than the rest of the conversion: CopyWholeLines takes a run of such lines at once,
// with the same effect as ReadTextLine and WriteLine of each. Lines that end in CR LF go as they
// stand, many at a time; a line that ends in a LF or a CR alone gets its CR LF on the way.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/line_ends.h"
#include "files/text_file.h"

namespace foliweld {

// Text files' buffers are looked at in their own 64-byte blocks, so that no block reaches past a
// buffer: every buffer size is a multiple of this.
inline constexpr uint32_t kScanBlock = 64;
static_assert(kTextBufferGranule % kScanBlock == 0 && kBuiltinBufferSize % kScanBlock == 0);

// Where whole lines may be taken from without a system call: the input bytes from the read
// position to `in_stop` (before any Ctrl-Z), and `out_room` bytes of the output buffer, of which
// the copy must leave at least one free (a full buffer is written at once). Empty unless `in` is
// open for reading and `out` for writing, with no error pending.
struct WholeLineSpan {
  uint32_t start;
  uint32_t in_stop;
  uint32_t out_room;
};
WholeLineSpan SpanForWholeLines(const TextFile& in, const TextFile& out);

// Moves the input bytes from the read position to `end` into the output buffer as they stand.
// REQUIRES: they lie within the span and fit the output buffer's room.
void TakeBytesAsTheyStand(TextFile& in, TextFile& out, uint32_t end);
// Writes line (which lies in the input buffer) and CR LF to the output buffer and moves the read
// position to `next`, past the line's end. REQUIRES: they fit the output buffer's room.
void TakeLineWithNewEnd(TextFile& in, TextFile& out, std::string_view line, uint32_t next);

// CopyWholeLines with the line ends found by Scan (PlainScan, Sse2Scan or Avx2Scan).
template <typename Scan, typename KeepLine>
uint32_t CopyWholeLinesWith(TextFile& in, TextFile& out, uint32_t most, KeepLine& keep) {
  const WholeLineSpan span = SpanForWholeLines(in, out);
  if (span.start == span.in_stop || most == 0) return 0;
  const uint8_t* buffer = in.buffer;
  // The stops are the CRs and the LFs that follow no CR: each ends a line. A CR at the end of a
  // block may have its LF at the start of the next.
  uint32_t block = span.start & ~(kScanBlock - 1);
  uint64_t cr_before = 0;
  auto stops_at = [buffer, &cr_before](uint32_t at) {
    LineEndBits bits = Scan::Bits(buffer + at);
    uint64_t stops = bits.cr | (bits.lf & ~(bits.cr << 1 | cr_before));
    cr_before = bits.cr >> 63;
    return stops;
  };
  uint64_t stops = stops_at(block) & (~uint64_t{0} << (span.start - block));
  // The lines copied end at `taken`; those from the read position on go as they stand and are
  // moved at once when a line with another end comes, or at the end.
  uint32_t taken = span.start;
  uint32_t out_used = 0;  // bytes the lines copied take in the output buffer
  uint32_t copied = 0;
  while (copied < most) {
    while (stops == 0) {
      block += kScanBlock;
      if (block >= span.in_stop || block > taken + 255) break;
      stops = stops_at(block);
    }
    if (stops == 0) break;
    uint32_t end = block + static_cast<uint32_t>(__builtin_ctzll(stops));
    stops &= stops - 1;
    uint32_t length = end - taken;
    if (length > 255 || end >= span.in_stop) break;
    bool cr = buffer[end] == kCr;
    if (cr && end + 1 >= span.in_stop) break;  // whether a LF follows is not known yet
    bool crlf = cr && buffer[end + 1] == kLf;
    if (out_used + length + 2 >= span.out_room) break;
    std::string_view line(reinterpret_cast<const char*>(buffer + taken), length);
    if (!keep(line)) break;
    uint32_t next = end + (crlf ? 2 : 1);
    if (!crlf) {
      TakeBytesAsTheyStand(in, out, taken);
      TakeLineWithNewEnd(in, out, line, next);
    }
    out_used += length + 2;
    taken = next;
    ++copied;
  }
  if (in.position < taken) TakeBytesAsTheyStand(in, out, taken);
  return copied;
}

#if FOLIWELD_X86
// Flattened, so that the AVX2 scan is inlined into the loop, which takes on its target.
template <typename KeepLine>
[[gnu::target("avx2"), gnu::flatten]] uint32_t CopyWholeLinesAvx2(TextFile& in, TextFile& out,
                                                                  uint32_t most, KeepLine& keep) {
  return CopyWholeLinesWith<Avx2Scan>(in, out, most, keep);
}
#endif

// Copies up to `most` lines from `in` to `out`, with the same effect as ReadTextLine and
// WriteLine of each: lines that lie whole in the span, hold at most 255 characters, and that
// keep(line) answers true for. Answers the number of lines copied.
template <typename KeepLine>
uint32_t CopyWholeLines(TextFile& in, TextFile& out, uint32_t most, KeepLine&& keep) {
#if FOLIWELD_X86
  if (ProcessorHasAvx2()) return CopyWholeLinesAvx2(in, out, most, keep);
  return CopyWholeLinesWith<Sse2Scan>(in, out, most, keep);
#else
  return CopyWholeLinesWith<PlainScan>(in, out, most, keep);
#endif
}

}  // namespace foliweld
