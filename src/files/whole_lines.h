// Lines copied straight from a help source's input buffer to its copy's buffer. Nearly every
// line of a help source passes unchanged, and reading each into a text and writing it out again
// costs more than the rest of the conversion: CopyWholeLines takes a run of such lines at once,
// with the same effect as ReadTextLine and WriteLine of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/text_file.h"

namespace foliweld {

// The bytes of the input buffer, from the read position on, that whole lines may be taken from
// without a system call: they lie before any Ctrl-Z, and they leave the output buffer short of
// full. Empty unless `in` is open for reading and `out` for writing, with no error pending.
struct WholeLineSpan {
  uint32_t start;
  uint32_t stop;
};
WholeLineSpan SpanForWholeLines(const TextFile& in, const TextFile& out);

// Copies the bytes from the read position to `end` to the output buffer and moves both files
// past them. REQUIRES: end lies within SpanForWholeLines(in, out).
void TakeWholeLines(TextFile& in, TextFile& out, uint32_t end);

// The CRs among the 64 bytes at p: bit k is set when p[k] is a CR.
inline uint64_t CrMask(const uint8_t* p) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  uint64_t mask = 0;
  for (size_t k = 0; k < 4; ++k) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    mask |=
        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr))))
        << (16 * k);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) mask |= static_cast<uint64_t>(p[k] == '\r') << k;
  return mask;
#endif
}

// Copies up to `most` lines from `in` to `out` unchanged, with the same effect as ReadTextLine
// and WriteLine of each: lines that lie whole in the span, hold at most 255 characters, end in
// CR LF, and that keep(line) answers true for. Answers the number of lines copied.
template <typename KeepLine>
uint32_t CopyWholeLines(TextFile& in, TextFile& out, uint32_t most, KeepLine&& keep) {
  const WholeLineSpan span = SpanForWholeLines(in, out);
  if (span.start == span.stop || most == 0) return 0;
  // The buffer is looked at in its own 64-byte blocks: its size is a multiple of 64, so no block
  // reaches past it. Each line ends just after a CR, so the next CR found ends the next line.
  const uint8_t* buffer = in.buffer;
  uint32_t block = span.start & ~63u;
  uint64_t crs = CrMask(buffer + block) & (~uint64_t{0} << (span.start - block));
  uint32_t taken = span.start;
  uint32_t copied = 0;
  while (copied < most) {
    while (crs == 0) {
      block += 64;
      if (block >= span.stop || block > taken + 255) break;
      crs = CrMask(buffer + block);
    }
    if (crs == 0) break;
    uint32_t cr = block + static_cast<uint32_t>(__builtin_ctzll(crs));
    crs &= crs - 1;
    if (cr - taken > 255 || cr + 1 >= span.stop || buffer[cr + 1] != '\n') break;
    if (!keep(std::string_view(reinterpret_cast<const char*>(buffer + taken), cr - taken))) break;
    taken = cr + 2;
    ++copied;
  }
  TakeWholeLines(in, out, taken);
  return copied;
}

}  // namespace foliweld
