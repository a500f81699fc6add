// Finding line ends fast, and putting them. A line of a text file ends at a CR or a LF (a CR LF
// is one line end), so both are looked for together: as bit masks of 64 bytes for the copy of
// whole lines, and as the first of them in a run of bytes for the line reader. Every line written
// to a file ends in kLineEnd, put by PutLineEnd.
//
// The 64-byte masks come in two kinds, SSE2 (every x86-64 processor has it) and AVX2, which takes
// half the instructions; CopyWholeLines picks the AVX2 one where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FOLIWELD_X86 1
#endif

#include "text/dos_line.h"

namespace foliweld {

inline bool IsLineEnd(uint8_t c) { return c == kCr || c == kLf; }

// Puts kLineEnd at `to` and answers its size. REQUIRES: `to` has room for it.
inline uint32_t PutLineEnd(uint8_t* to) {
  std::memcpy(to, kLineEnd.data(), kLineEnd.size());
  return static_cast<uint32_t>(kLineEnd.size());
}

// What makes a line one that must be looked at, for the copy of whole lines: a line that begins
// with one of `starts` or holds `held` anywhere (none when has_held is false). Lines with none of
// them may be taken a whole block of 64 bytes at a time, without a look at each line.
struct LineMarks {
  uint8_t starts[2] = {0, 0};
  uint8_t held = 0;
  bool has_held = false;
  bool whole_blocks = false;  // false: every line is looked at
};

// What 64 bytes hold: bit k is set when byte k is a CR, a LF, a Ctrl-Z, one of the marks' starts,
// or their held byte.
struct BlockBits {
  uint64_t cr;
  uint64_t lf;
  uint64_t ctrl_z;
  uint64_t starts;
  uint64_t held;
};

// Byte by byte: for processors without the instructions below, and as the tests' reference.
struct PlainScan {
  static BlockBits Bits(const uint8_t* p, const LineMarks& marks) {
    BlockBits bits{0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < 64; ++k) {
      bits.cr |= uint64_t{p[k] == kCr} << k;
      bits.lf |= uint64_t{p[k] == kLf} << k;
      bits.ctrl_z |= uint64_t{p[k] == kCtrlZ} << k;
      bits.starts |= uint64_t{p[k] == marks.starts[0] || p[k] == marks.starts[1]} << k;
      bits.held |= uint64_t{marks.has_held && p[k] == marks.held} << k;
    }
    return bits;
  }
};

#if FOLIWELD_X86
struct Sse2Scan {
  static uint64_t Equal(const __m128i (&bytes)[4], uint8_t c) {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
    uint64_t mask = 0;
    for (size_t k = 0; k < 4; ++k) {
      mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes[k], wanted)))}
              << (16 * k);
    }
    return mask;
  }
  static BlockBits Bits(const uint8_t* p, const LineMarks& marks) {
    __m128i bytes[4];
    for (size_t k = 0; k < 4; ++k) {
      bytes[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    }
    return BlockBits{Equal(bytes, kCr), Equal(bytes, kLf), Equal(bytes, kCtrlZ),
                     Equal(bytes, marks.starts[0]) | Equal(bytes, marks.starts[1]),
                     marks.has_held ? Equal(bytes, marks.held) : 0};
  }
};

struct Avx2Scan {
  [[gnu::target("avx2")]] static __m256i Equal(__m256i bytes, uint8_t c) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(c)));
  }
  [[gnu::target("avx2")]] static uint64_t Mask(__m256i low, __m256i high) {
    return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(low))} |
           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }
  [[gnu::target("avx2")]] static __m256i Starts(__m256i bytes, const LineMarks& marks) {
    return _mm256_or_si256(Equal(bytes, marks.starts[0]), Equal(bytes, marks.starts[1]));
  }
  [[gnu::target("avx2")]] static BlockBits Bits(const uint8_t* p, const LineMarks& marks) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return BlockBits{Mask(Equal(low, kCr), Equal(high, kCr)),
                     Mask(Equal(low, kLf), Equal(high, kLf)),
                     Mask(Equal(low, kCtrlZ), Equal(high, kCtrlZ)),
                     Mask(Starts(low, marks), Starts(high, marks)),
                     marks.has_held ? Mask(Equal(low, marks.held), Equal(high, marks.held)) : 0};
  }
};

// Whether the processor has AVX2; asked once.
inline bool ProcessorHasAvx2() {
  static const bool kHas = __builtin_cpu_supports("avx2");
  return kHas;
}
#endif

// How many of the n bytes at p come before the first CR, LF or Ctrl-Z: n when there is none.
inline uint32_t FindLineStop(const uint8_t* p, uint32_t n) {
  uint32_t i = 0;
#if FOLIWELD_X86
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  for (; i + 16 <= n; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                 _mm_cmpeq_epi8(bytes, ctrl_z));
    uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(stops));
    if (mask != 0) return i + static_cast<uint32_t>(__builtin_ctz(mask));
  }
#endif
  while (i < n && !IsLineEnd(p[i]) && p[i] != kCtrlZ) ++i;
  return i;
}

}  // namespace foliweld
