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
// position to `in_stop`, the end of what the buffer holds. Empty unless `in` is open for reading
// and `out` for writing, with no error pending.
struct WholeLineSpan {
  uint32_t start;
  uint32_t in_stop;
};
WholeLineSpan SpanForWholeLines(const TextFile& in, const TextFile& out);

// Moves the input bytes from the read position to `end` into the output buffer as they stand.
// REQUIRES: they lie within the span and fit the output buffer's room.
void TakeBytesAsTheyStand(TextFile& in, TextFile& out, uint32_t end);
// Writes line (which lies in the input buffer) and CR LF to the output buffer and moves the read
// position to `next`, past the line's end. REQUIRES: they fit the output buffer's room.
void TakeLineWithNewEnd(TextFile& in, TextFile& out, std::string_view line, uint32_t next);

// What the copy of whole lines does with a line that lies whole in the input buffer.
enum class LineChoice {
  kTake,    // copy it as it stands
  kHandle,  // hand it to the caller's handler, which writes it and what goes before it
  kStop,    // stop in front of it
};

// The most that a handler may write besides the line and its line end: a block of kMaxLineLength
// characters and its line end.
inline constexpr uint32_t kMostHandledExtra = kMaxLineLength + kLineEnd.size();

// Whether the unfinished line from `from` to `to` (before the next block) may be taken with the
// block it ends in: it begins with none of the marks' starts and holds no held byte.
inline bool UnmarkedPrefix(const uint8_t* buffer, uint32_t from, uint32_t to,
                           const LineMarks& marks) {
  if (from == to) return true;
  if (buffer[from] == marks.starts[0] || buffer[from] == marks.starts[1]) return false;
  if (!marks.has_held) return true;
  for (uint32_t i = from; i < to; ++i) {
    if (buffer[i] == marks.held) return false;
  }
  return true;
}

// CopyWholeLines with the bytes looked at by Scan (PlainScan, Sse2Scan or Avx2Scan).
template <typename Scan, typename Choose, typename Handle>
uint32_t CopyWholeLinesWith(TextFile& in, TextFile& out, uint32_t most, const LineMarks& marks,
                            Choose& choose, Handle& handle) {
  const WholeLineSpan span = SpanForWholeLines(in, out);
  if (span.start == span.in_stop || most == 0) return 0;
  const uint8_t* buffer = in.buffer;
  // The buffer is looked at in its own 64-byte blocks. The line stops are the CRs and the LFs
  // that follow no CR: each ends a line. A CR at the end of a block may have its LF at the start
  // of the next. A Ctrl-Z ends the text: the copy stops there.
  uint32_t block = span.start & ~(kScanBlock - 1);
  BlockBits bits = Scan::Bits(buffer + block, marks);
  uint64_t cr_before = 0;  // whether the byte in front of the block is a CR
  auto stops_of = [&bits, &cr_before]() {
    return bits.cr | (bits.lf & ~(bits.cr << 1 | cr_before)) | bits.ctrl_z;
  };
  uint64_t stops = stops_of() & (~uint64_t{0} << (span.start - block));
  // The lines copied end at `taken`; those from the read position on go as they stand and are
  // moved at once when a line with another end or a handled line comes, or at the end. The
  // output buffer must not fill: a full buffer is written at once, which is not done here.
  uint32_t taken = span.start;
  uint32_t copied = 0;
  bool prefix_checked = false;  // the unfinished line at `taken` is known to be unmarked so far
  while (copied < most) {
    while (stops == 0) {
      cr_before = bits.cr >> 63;
      block += kScanBlock;
      if (block >= span.in_stop || block > taken + kMaxLineLength) break;
      bits = Scan::Bits(buffer + block, marks);
      stops = stops_of();
      // A block whose lines all end in CR LF, begin with no mark and hold no held byte, and
      // that holds the end of the unfinished line in front of it, is taken whole.
      if (!marks.whole_blocks || block + kScanBlock > span.in_stop || bits.lf == 0 ||
          bits.lf != (bits.cr << 1 | cr_before) || (bits.held | bits.ctrl_z) != 0) {
        prefix_checked = false;
        continue;
      }
      uint64_t starts = bits.lf << 1 | uint64_t{taken == block};
      uint32_t first_cr = block + static_cast<uint32_t>(__builtin_ctzll(bits.lf)) - 1;
      uint32_t after_last = block + 64 - static_cast<uint32_t>(__builtin_clzll(bits.lf));
      uint32_t lines = static_cast<uint32_t>(__builtin_popcountll(bits.lf));
      bool prefix = prefix_checked || UnmarkedPrefix(buffer, taken, block, marks);
      if ((starts & bits.starts) != 0 || first_cr - taken > kMaxLineLength || !prefix ||
          copied + lines > most || out.position + (after_last - in.position) >= out.size) {
        prefix_checked = false;
        continue;
      }
      // What is left of the block is the start of the next line, and may hold its CR at the
      // block's end.
      uint32_t left_from = after_last - block;
      stops = left_from == 64 ? 0 : stops & (~uint64_t{0} << left_from);
      taken = after_last;
      copied += lines;
      prefix_checked = true;
    }
    if (stops == 0 || copied == most) break;
    uint32_t end = block + static_cast<uint32_t>(__builtin_ctzll(stops));
    stops &= stops - 1;
    uint32_t length = end - taken;
    if (length > kMaxLineLength || end >= span.in_stop || buffer[end] == kCtrlZ) break;
    bool cr = buffer[end] == kCr;
    if (cr && end + 1 >= span.in_stop) break;  // whether a LF follows is not known yet
    bool crlf = cr && buffer[end + 1] == kLf;
    uint32_t used = out.position + (taken - in.position) + length + kLineEnd.size();
    if (used >= out.size) break;
    std::string_view line(reinterpret_cast<const char*>(buffer + taken), length);
    LineChoice choice = choose(line);
    uint32_t next = end + (crlf ? 2 : 1);
    if (choice == LineChoice::kTake) {
      if (!crlf) {
        TakeBytesAsTheyStand(in, out, taken);
        TakeLineWithNewEnd(in, out, line, next);
      }
    } else if (choice == LineChoice::kHandle && used + kMostHandledExtra < out.size) {
      TakeBytesAsTheyStand(in, out, taken);
      in.position = next;
      handle(line);
    } else {
      break;
    }
    taken = next;
    ++copied;
    prefix_checked = false;
  }
  if (in.position < taken) TakeBytesAsTheyStand(in, out, taken);
  return copied;
}

#if FOLIWELD_X86
// Flattened, so that the AVX2 scan is inlined into the loop, which takes on its target.
template <typename Choose, typename Handle>
[[gnu::target("avx2"), gnu::flatten]] uint32_t CopyWholeLinesAvx2(TextFile& in, TextFile& out,
                                                                  uint32_t most,
                                                                  const LineMarks& marks,
                                                                  Choose& choose, Handle& handle) {
  return CopyWholeLinesWith<Avx2Scan>(in, out, most, marks, choose, handle);
}
#endif

// Copies up to `most` lines from `in` to `out` that lie whole in the span and hold at most
// kMaxLineLength characters, as choose(line) says: a line taken has the effect of ReadTextLine and
// WriteLine of it; a line handled is passed by (as ReadTextLine does) and handed to handle(line),
// which writes it and at most kMostHandledExtra bytes more to `out` without its buffer filling (the
// copy makes sure there is room), and touches nothing else of the two files. Answers the number
// of lines copied or handled.
//
// REQUIRES: where marks.whole_blocks is set, choose takes (answers kTake for) every line that
// begins with none of the marks' starts, holds no held byte, and ends in CR LF: such lines may be
// taken whole blocks at a time, without choose being asked.
template <typename Choose, typename Handle>
uint32_t CopyWholeLines(TextFile& in, TextFile& out, uint32_t most, const LineMarks& marks,
                        Choose&& choose, Handle&& handle) {
#if FOLIWELD_X86
  if (ProcessorHasAvx2()) return CopyWholeLinesAvx2(in, out, most, marks, choose, handle);
  return CopyWholeLinesWith<Sse2Scan>(in, out, most, marks, choose, handle);
#else
  return CopyWholeLinesWith<PlainScan>(in, out, most, marks, choose, handle);
#endif
}

// The same for lines that are taken as they stand while keep(line) answers true.
template <typename KeepLine>
uint32_t CopyWholeLines(TextFile& in, TextFile& out, uint32_t most, KeepLine&& keep) {
  auto choose = [&keep](std::string_view line) {
    return keep(line) ? LineChoice::kTake : LineChoice::kStop;
  };
  auto handle = [](std::string_view) {};
  return CopyWholeLines(in, out, most, LineMarks{}, choose, handle);
}

}  // namespace foliweld
