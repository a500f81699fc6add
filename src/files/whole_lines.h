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

// The loud bytes of a block, from what it holds and the byte in front of it (whether that is a CR
// or a LF): the bytes that make a line other than one that may go as it stands. A LF that follows
// no CR and the byte after a CR that is no LF (a line end other than CR LF), a start at the
// beginning of a line, a Ctrl-Z and the held byte. A line begun in front of the block is known by
// its bytes there, and a line begun after one taken by the line step by its first byte
// (LoudFirstByte).
inline uint64_t LoudBits(const BlockBits& bits, uint64_t cr_before, uint64_t lf_before) {
  const uint64_t unpaired = bits.lf ^ (bits.cr << 1 | cr_before);
  const uint64_t marked = (bits.lf << 1 | lf_before) & bits.starts;
  return unpaired | marked | bits.ctrl_z | bits.held;
}

// Whether c, the first byte of a line, makes the line loud: one of the starts, the held byte, a
// Ctrl-Z, or a LF (which ends the empty line without a CR).
inline bool LoudFirstByte(uint8_t c, const LineMarks& marks) {
  return c == marks.starts[0] || c == marks.starts[1] || c == kCtrlZ || c == kLf ||
         (marks.has_held && c == marks.held);
}

// The walk of the copy of whole lines over the input buffer, in the buffer's own 64-byte blocks,
// with the bytes looked at by Scan (PlainScan, Sse2Scan or Avx2Scan). The line stops are the CRs
// and the LFs that follow no CR: each ends a line. A CR at the end of a block may have its LF at
// the start of the next. A Ctrl-Z ends the text: the walk stops there.
//
// Two steps take the lines. The quiet step takes, where the marks allow whole blocks, every line
// that ends before the next loud byte (LoudBits) as it stands, and goes on from block to block
// while they are quiet; the line step takes the line that ends at the next line stop as the
// caller chooses. The lines taken end at `taken_`; those from the read position on go as they
// stand, and are moved at once when a line with another end or a handled line comes, or at the
// end. The output buffer must not fill: a full buffer is written at once, which is not done here.
template <typename Scan>
class WholeLineWalk {
 public:
  // REQUIRES: the span is not empty.
  WholeLineWalk(TextFile& in, TextFile& out, uint32_t most, const LineMarks& marks,
                const WholeLineSpan& span)
      : in_(in),
        out_(out),
        marks_(marks),
        buffer_(in.buffer),
        in_stop_(span.in_stop),
        most_(most),
        left_(most),
        block_(span.start & ~(kScanBlock - 1)),
        bits_(Scan::Bits(buffer_ + block_, marks)),
        bits_marks_(marks),
        stops_(StopsOfBlock() & (~uint64_t{0} << (span.start - block_))),
        taken_(span.start) {}

  // The quiet step: takes the quiet lines and moves on to the block that holds the next line
  // stop. False when no more lines are to be taken: as many as asked for are, or no line stop
  // comes within the span and within kMaxLineLength characters of the unfinished line.
  bool ToNextLineStop() {
    // A copy: the caller's marks change only when a line is handled, and the bytes of a copy can
    // stay in registers along the blocks.
    const LineMarks marks = marks_;
    if (!(marks == bits_marks_)) {  // a handled line changed them: the block is looked at anew
      bits_ = Scan::Bits(buffer_ + block_, marks);
      bits_marks_ = marks;
    }
    bool quiet = TakeQuietLines(marks);
    for (;;) {
      if (quiet && stops_ == 0) TakeQuietBlocks(marks);
      if (stops_ != 0) return left_ != 0;
      if (!NextBlock(marks)) return false;
      quiet = TakeQuietLines(marks);
    }
  }

  // The line step: the line that ends at the next line stop, taken as choose says. False when
  // the walk stops in front of it: it does not end whole in the span, it is cut, it does not fit
  // the output buffer with its line end, or choose says so.
  template <typename Choose, typename Handle>
  bool TakeNextLine(Choose& choose, Handle& handle) {
    const uint32_t end = block_ + static_cast<uint32_t>(__builtin_ctzll(stops_));
    stops_ &= stops_ - 1;
    const uint32_t length = end - taken_;
    if (!EndsWhole(end, length)) return false;
    const uint32_t used = out_.position + (taken_ - in_.position) + length + kLineEnd.size();
    if (used >= out_.size) return false;
    const std::string_view line(reinterpret_cast<const char*>(buffer_ + taken_), length);
    return Take(choose(line), line, end, used, handle);
  }

  // Moves the lines taken as they stand that are not moved yet. Answers the lines taken.
  uint32_t Finish() {
    if (in_.position < taken_) TakeBytesAsTheyStand(in_, out_, taken_);
    return most_ - left_;
  }

 private:
  // Whether the line of `length` characters that ends at the line stop `end` lies whole in the
  // span with its line end and is not cut.
  bool EndsWhole(uint32_t end, uint32_t length) const {
    if (length > kMaxLineLength || end >= in_stop_ || buffer_[end] == kCtrlZ) return false;
    return buffer_[end] != kCr || end + 1 < in_stop_;  // whether a LF follows a CR is known
  }

  // Takes line, which ends at the line stop `end`, as choose said. False when the walk stops in
  // front of it instead: choose said so, or handling it would leave the handler too little room.
  template <typename Handle>
  bool Take(LineChoice choice, std::string_view line, uint32_t end, uint32_t used, Handle& handle) {
    const bool crlf = buffer_[end] == kCr && buffer_[end + 1] == kLf;
    const uint32_t next = end + (crlf ? 2 : 1);
    if (choice == LineChoice::kTake) {
      if (!crlf) {
        TakeBytesAsTheyStand(in_, out_, taken_);
        TakeLineWithNewEnd(in_, out_, line, next);
      }
    } else if (choice == LineChoice::kHandle && used + kMostHandledExtra < out_.size) {
      TakeBytesAsTheyStand(in_, out_, taken_);
      in_.position = next;
      handle(line);
    } else {
      return false;
    }
    taken_ = next;
    --left_;
    prefix_checked_ = false;
    return true;
  }

  uint64_t StopsOfBlock() const {
    return bits_.cr | (bits_.lf & ~(bits_.cr << 1 | cr_before_)) | bits_.ctrl_z;
  }

  // Looks at the next block; false when it lies past the span, or so far past the start of the
  // unfinished line that the line would be cut.
  bool NextBlock(const LineMarks& marks) {
    cr_before_ = bits_.cr >> 63;
    lf_before_ = bits_.lf >> 63;
    block_ += kScanBlock;
    if (block_ >= in_stop_ || block_ > taken_ + kMaxLineLength) return false;
    bits_ = Scan::Bits(buffer_ + block_, marks);
    stops_ = StopsOfBlock();
    return true;
  }

  // The quiet step in the block: takes whole, where the marks allow it, the lines from `taken_` on
  // that end in the block (within the span) in front of its first loud byte, when the first of
  // them, if it began in front of the block, is unmarked and not cut, and they are no more than
  // asked for and fit the output buffer. Answers whether the rest of the block is quiet, every
  // line that ends in it taken: the unfinished line after them is then known to be unmarked up to
  // the next block.
  bool TakeQuietLines(const LineMarks& marks) {
    if (!marks.whole_blocks) return false;
    if (taken_ >= block_ + kScanBlock) return prefix_checked_ = true;  // nothing of it left
    uint64_t loud = LoudBits(bits_, cr_before_, lf_before_);
    uint64_t lf = bits_.lf;
    if (taken_ >= block_) {
      // The line begins in the block after a line taken: its first byte tells its start, and
      // what lies in front of it belongs to the lines taken.
      const uint32_t first = taken_ - block_;
      const uint64_t from_first = ~uint64_t{0} << first;
      loud = (loud & from_first & ~(uint64_t{1} << first)) |
             uint64_t{LoudFirstByte(buffer_[taken_], marks)} << first;
      lf &= from_first;
    } else if (!(prefix_checked_ || UnmarkedPrefix(buffer_, taken_, block_, marks))) {
      return false;
    }
    lf &= (loud & (0 - loud)) - 1;  // the LFs in front of the first loud byte (all: none loud)
    if (in_stop_ - block_ < kScanBlock) lf &= (uint64_t{1} << (in_stop_ - block_)) - 1;
    if (lf != 0) {
      const uint32_t first_cr = block_ + static_cast<uint32_t>(__builtin_ctzll(lf)) - 1;
      const uint32_t after_last = block_ + kScanBlock - static_cast<uint32_t>(__builtin_clzll(lf));
      const uint32_t lines = static_cast<uint32_t>(__builtin_popcountll(lf));
      if ((taken_ < block_ && first_cr - taken_ > kMaxLineLength) || lines > left_ ||
          out_.position + (after_last - in_.position) >= out_.size) {
        return prefix_checked_ = false;
      }
      const uint32_t left_from = after_last - block_;
      stops_ = left_from == kScanBlock ? 0 : stops_ & (~uint64_t{0} << left_from);
      taken_ = after_last;
      left_ -= lines;
    }
    return prefix_checked_ = loud == 0;
  }

  // After a block whose rest is quiet, with no line stop left in it: takes the quiet blocks that
  // follow (Scan::QuietBlock) with their lines, and passes over the ones without a LF, which hold
  // the middle of a line, as long as the lines that end in them are not cut, are no more than
  // asked for and fit the output buffer. Most blocks of a help source go this way, with one test
  // each; where no count of lines can run short, a run of them that each hold a LF goes at once
  // (Scan::QuietRun), its lines, no longer than two blocks, are not looked at. The walk goes on
  // from the last of them as if it had looked at it: a CR in its last byte is the line stop that
  // ends the unfinished line.
  void TakeQuietBlocks(const LineMarks& marks) {
    // Bytes taken in front of `room_end` fit the output buffer, with room for one more byte.
    const uint32_t room_end = in_.position + (out_.size - out_.position) - 1;
    const uint32_t end = in_stop_ < room_end ? in_stop_ : room_end;
    // At most 32 lines end in a block.
    const bool counted = left_ / 32 < (end - block_) / kScanBlock;
    uint32_t next = block_ + kScanBlock;
    uint64_t lf;
    while (next + kScanBlock <= end && next <= taken_ + kMaxLineLength &&
           Scan::QuietBlock(buffer_ + next, marks, &lf)) {
      if (lf != 0) {
        const uint32_t first_cr = next + static_cast<uint32_t>(__builtin_ctzll(lf)) - 1;
        const uint32_t lines = static_cast<uint32_t>(__builtin_popcountll(lf));
        if (first_cr - taken_ > kMaxLineLength || lines > left_) break;
        left_ -= lines;
        taken_ = next + kScanBlock - static_cast<uint32_t>(__builtin_clzll(lf));
        if (!counted) {
          const PlainScan::Run run = Scan::QuietRun(buffer_, next + kScanBlock, end, marks);
          if (run.last_lf_block != 0) {
            left_ -= run.lines;
            taken_ = run.last_lf_block + kScanBlock -
                     static_cast<uint32_t>(__builtin_clzll(Scan::Lfs(buffer_ + run.last_lf_block)));
          }
          next = run.end - kScanBlock;
        }
      }
      next += kScanBlock;
    }
    if (next == block_ + kScanBlock) return;
    block_ = next - kScanBlock;
    // All that NextBlock and the line step ask of the block passed: its last byte.
    bits_.cr = uint64_t{buffer_[next - 1] == kCr} << 63;
    bits_.lf = uint64_t{buffer_[next - 1] == kLf} << 63;
    stops_ = bits_.cr;
  }

  TextFile& in_;
  TextFile& out_;
  const LineMarks& marks_;
  const uint8_t* const buffer_;
  const uint32_t in_stop_;
  const uint32_t most_;
  uint32_t left_;                // how many more lines may be taken
  uint32_t block_;               // the block looked at
  BlockBits bits_;               // what it holds
  LineMarks bits_marks_;         // the marks that bits_ was found with
  uint64_t cr_before_ = 0;       // whether the byte in front of it is a CR
  uint64_t lf_before_ = 0;       // whether the byte in front of it is a LF
  uint64_t stops_;               // its line stops not yet passed
  uint32_t taken_;               // where the lines taken end
  bool prefix_checked_ = false;  // the unfinished line at `taken_` is known to be unmarked so far
};

// CopyWholeLines with the bytes looked at by Scan.
template <typename Scan, typename Choose, typename Handle>
uint32_t CopyWholeLinesWith(TextFile& in, TextFile& out, uint32_t most, const LineMarks& marks,
                            Choose& choose, Handle& handle) {
  const WholeLineSpan span = SpanForWholeLines(in, out);
  if (span.start == span.in_stop || most == 0) return 0;
  WholeLineWalk<Scan> walk(in, out, most, marks, span);
  while (walk.ToNextLineStop() && walk.TakeNextLine(choose, handle)) {
  }
  const uint32_t copied = walk.Finish();
  in.lines_read += copied;
  return copied;
}

#if FOLIWELD_X86
// The two ways that the copy takes on x86 processors, each flattened: the walk's steps and the
// scan are inlined into one loop, which the AVX2 one takes on its target.
template <typename Choose, typename Handle>
[[gnu::target("avx2"), gnu::flatten]] uint32_t CopyWholeLinesAvx2(TextFile& in, TextFile& out,
                                                                  uint32_t most,
                                                                  const LineMarks& marks,
                                                                  Choose& choose, Handle& handle) {
  return CopyWholeLinesWith<Avx2Scan>(in, out, most, marks, choose, handle);
}
template <typename Choose, typename Handle>
[[gnu::flatten]] uint32_t CopyWholeLinesSse2(TextFile& in, TextFile& out, uint32_t most,
                                             const LineMarks& marks, Choose& choose,
                                             Handle& handle) {
  return CopyWholeLinesWith<Sse2Scan>(in, out, most, marks, choose, handle);
}
#endif

// Copies up to `most` lines from `in` to `out` that lie whole in the span and hold at most
// kMaxLineLength characters, as choose(line) says: a line taken has the effect of ReadTextLine and
// WriteLine of it; a line handled is passed by (as ReadTextLine does) and handed to handle(line),
// which writes it and at most kMostHandledExtra bytes more to `out` without its buffer filling (the
// copy makes sure there is room), and touches nothing else of the two files. Answers the number
// of lines copied or handled, which the input's lines_read counts too.
//
// REQUIRES: where marks.whole_blocks is set, choose takes (answers kTake for) every line that
// begins with none of the marks' starts, holds no held byte, and ends in CR LF: such lines may be
// taken whole blocks at a time, without choose being asked.
template <typename Choose, typename Handle>
uint32_t CopyWholeLines(TextFile& in, TextFile& out, uint32_t most, const LineMarks& marks,
                        Choose&& choose, Handle&& handle) {
#if FOLIWELD_X86
  if (ProcessorHasAvx2()) return CopyWholeLinesAvx2(in, out, most, marks, choose, handle);
  return CopyWholeLinesSse2(in, out, most, marks, choose, handle);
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
