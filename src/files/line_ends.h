// Finding line ends fast, and putting them. A line of a text file ends at a CR or a LF (a CR LF
// is one line end), so both are looked for together: as bit masks of 64 bytes for the copy of
// whole lines, and as the first of them in a run of bytes for the line reader. Every line written
// to a file ends in kLineEnd, put by PutLineEnd.
//
// The 64-byte masks come in two kinds, SSE2 (every x86-64 processor has it) and AVX2, which takes
// half the instructions; CopyWholeLines picks the AVX2 one where the processor has it. Each kind
// also tells at once whether a block is quiet (QuietBlock): most blocks of a help source are, and
// then their masks but that of the LFs are not needed.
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

  bool operator==(const LineMarks&) const = default;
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

  // Whether the 64 bytes at p are quiet: every LF among them follows a CR and every CR but one in
  // the last byte is followed by a LF, none is a Ctrl-Z or the held byte, and no line begins among
  // them with one of the starts. The byte before them, p[-1], counts as the one in front of the
  // first: a CR there has its LF in p[0], and a LF there begins a line at p[0]. *lf gets the LFs
  // of a quiet block. REQUIRES: p[-1] may be read.
  static bool QuietBlock(const uint8_t* p, const LineMarks& marks, uint64_t* lf) {
    uint64_t lfs = 0;
    for (uint32_t k = 0; k < 64; ++k) {
      const uint8_t before = p[static_cast<int32_t>(k) - 1];
      const bool starts = p[k] == marks.starts[0] || p[k] == marks.starts[1];
      if ((p[k] == kLf) != (before == kCr) || (before == kLf && starts) || p[k] == kCtrlZ ||
          (marks.has_held && p[k] == marks.held)) {
        return false;
      }
      lfs |= uint64_t{p[k] == kLf} << k;
    }
    *lf = lfs;
    return true;
  }
  // The LFs of the 64 bytes at p.
  static uint64_t Lfs(const uint8_t* p) {
    uint64_t lfs = 0;
    for (uint32_t k = 0; k < 64; ++k) lfs |= uint64_t{p[k] == kLf} << k;
    return lfs;
  }
  // Where a run of quiet blocks of the bytes at p ends that begins at `at`, after a block that
  // holds a LF, and in which no more than kMostWithoutLf blocks in a row hold none, so that no
  // line that ends in it is longer than kMaxLineLength: as long as a whole block lies before
  // `end`. The run gets the LFs in it counted and where the last block with one begins.
  struct Run {
    uint32_t end;
    uint32_t lines;
    uint32_t last_lf_block;  // 0 when none holds a LF
  };
  static constexpr uint32_t kMostWithoutLf = 2;
  static Run QuietRun(const uint8_t* p, uint32_t at, uint32_t end, const LineMarks& marks) {
    Run run{at, 0, 0};
    uint32_t without_lf = 0;
    uint64_t lf;
    for (; run.end + 64 <= end && QuietBlock(p + run.end, marks, &lf); run.end += 64) {
      if (lf == 0 && ++without_lf > kMostWithoutLf) break;
      if (lf != 0) {
        without_lf = 0;
        run.lines += static_cast<uint32_t>(__builtin_popcountll(lf));
        run.last_lf_block = run.end;
      }
    }
    return run;
  }
};

// The byte that the vector scans compare with where a held byte is asked for: the held byte, or a
// Ctrl-Z, which they look for anyway.
inline uint8_t HeldOrCtrlZ(const LineMarks& marks) { return marks.has_held ? marks.held : kCtrlZ; }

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
  // The loud bytes among 16 (see PlainScan::QuietBlock), given their LFs and the bytes in front
  // of each: a LF and the byte in front of it not a CR or the other way round, a start after a
  // LF, a Ctrl-Z or the held byte.
  static __m128i Loud(__m128i bytes, __m128i before, __m128i lf, const LineMarks& marks) {
    const auto equal = [](__m128i v, uint8_t c) {
      return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
    };
    const __m128i starts =
        _mm_or_si128(equal(bytes, marks.starts[0]), equal(bytes, marks.starts[1]));
    const __m128i unpaired = _mm_xor_si128(lf, equal(before, kCr));
    const __m128i marked = _mm_and_si128(equal(before, kLf), starts);
    const __m128i held = _mm_or_si128(equal(bytes, kCtrlZ), equal(bytes, HeldOrCtrlZ(marks)));
    return _mm_or_si128(_mm_or_si128(unpaired, marked), held);
  }
  // The loud bytes of the 64 at p; lf gets their LFs, 16 at a time.
  static __m128i LoudBlock(const uint8_t* p, const LineMarks& marks, __m128i (&lf)[4]) {
    __m128i loud = _mm_setzero_si128();
    for (size_t k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k - 1));
      lf[k] = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kLf)));
      loud = _mm_or_si128(loud, Loud(bytes, before, lf[k], marks));
    }
    return loud;
  }
  static bool QuietBlock(const uint8_t* p, const LineMarks& marks, uint64_t* lf) {
    __m128i lfs[4];
    if (_mm_movemask_epi8(LoudBlock(p, marks, lfs)) != 0) return false;
    uint64_t mask = 0;
    for (size_t k = 0; k < 4; ++k) {
      mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(lfs[k]))} << (16 * k);
    }
    *lf = mask;
    return true;
  }
  static uint64_t Lfs(const uint8_t* p) {
    __m128i bytes[4];
    for (size_t k = 0; k < 4; ++k) {
      bytes[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    }
    return Equal(bytes, kLf);
  }
  // As PlainScan::QuietRun. The LFs are counted in the bytes of a vector, each of which gains at
  // most four a block, and summed every 63 blocks, before a byte can overflow.
  static PlainScan::Run QuietRun(const uint8_t* p, uint32_t at, uint32_t end,
                                 const LineMarks& marks) {
    const __m128i zero = _mm_setzero_si128();
    __m128i counts = zero;
    PlainScan::Run run{at, 0, 0};
    uint32_t in_counts = 0;
    uint32_t without_lf = 0;
    for (; run.end + 64 <= end; run.end += 64) {
      __m128i lf[4];
      if (_mm_movemask_epi8(LoudBlock(p + run.end, marks, lf)) != 0) break;
      const __m128i lfs = _mm_or_si128(_mm_or_si128(lf[0], lf[1]), _mm_or_si128(lf[2], lf[3]));
      if (_mm_movemask_epi8(lfs) == 0) {
        if (++without_lf > PlainScan::kMostWithoutLf) break;
        continue;
      }
      without_lf = 0;
      run.last_lf_block = run.end;
      for (const __m128i& l : lf) counts = _mm_sub_epi8(counts, l);
      if (++in_counts == 63) {
        run.lines += Sum(counts);
        counts = zero;
        in_counts = 0;
      }
    }
    run.lines += Sum(counts);
    return run;
  }
  static uint32_t Sum(__m128i counts) {
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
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
  [[gnu::target("avx2")]] static __m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  // As Sse2Scan::Loud, for 32 bytes.
  [[gnu::target("avx2")]] static __m256i Loud(__m256i bytes, __m256i before, __m256i lf,
                                              const LineMarks& marks) {
    const __m256i unpaired = _mm256_xor_si256(lf, Equal(before, kCr));
    const __m256i marked = _mm256_and_si256(Equal(before, kLf), Starts(bytes, marks));
    const __m256i held = _mm256_or_si256(Equal(bytes, kCtrlZ), Equal(bytes, HeldOrCtrlZ(marks)));
    return _mm256_or_si256(_mm256_or_si256(unpaired, marked), held);
  }
  // The loud bytes of the 64 at p; low and high get their LFs, 32 at a time.
  [[gnu::target("avx2")]] static __m256i LoudBlock(const uint8_t* p, const LineMarks& marks,
                                                   __m256i* low, __m256i* high) {
    const __m256i bytes_low = Load(p);
    const __m256i bytes_high = Load(p + 32);
    *low = Equal(bytes_low, kLf);
    *high = Equal(bytes_high, kLf);
    return _mm256_or_si256(Loud(bytes_low, Load(p - 1), *low, marks),
                           Loud(bytes_high, Load(p + 31), *high, marks));
  }
  [[gnu::target("avx2")]] static bool QuietBlock(const uint8_t* p, const LineMarks& marks,
                                                 uint64_t* lf) {
    __m256i low;
    __m256i high;
    const __m256i loud = LoudBlock(p, marks, &low, &high);
    if (!_mm256_testz_si256(loud, loud)) return false;
    *lf = Mask(low, high);
    return true;
  }
  [[gnu::target("avx2")]] static uint64_t Lfs(const uint8_t* p) {
    return Mask(Equal(Load(p), kLf), Equal(Load(p + 32), kLf));
  }
  // As Sse2Scan::QuietRun: each byte of the counts gains at most two a block.
  [[gnu::target("avx2")]] static PlainScan::Run QuietRun(const uint8_t* p, uint32_t at,
                                                         uint32_t end, const LineMarks& marks) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i counts = zero;
    PlainScan::Run run{at, 0, 0};
    uint32_t in_counts = 0;
    uint32_t without_lf = 0;
    for (; run.end + 64 <= end; run.end += 64) {
      __m256i low;
      __m256i high;
      const __m256i loud = LoudBlock(p + run.end, marks, &low, &high);
      if (!_mm256_testz_si256(loud, loud)) break;
      const __m256i lfs = _mm256_or_si256(low, high);
      if (_mm256_testz_si256(lfs, lfs)) {
        if (++without_lf > PlainScan::kMostWithoutLf) break;
        continue;
      }
      without_lf = 0;
      run.last_lf_block = run.end;
      counts = _mm256_sub_epi8(_mm256_sub_epi8(counts, low), high);
      if (++in_counts == 127) {
        run.lines += Sum(counts);
        counts = zero;
        in_counts = 0;
      }
    }
    run.lines += Sum(counts);
    return run;
  }
  [[gnu::target("avx2")]] static uint32_t Sum(__m256i counts) {
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    const __m128i both =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(both) + _mm_extract_epi16(both, 4));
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
