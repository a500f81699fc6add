// Finding line ends fast. A line of a text file ends at a CR or a LF (a CR LF is one line end),
// so both are looked for together: as a bit mask of 64 bytes for the copy of whole lines, and as
// the first of them in a run of bytes for the line reader.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace foliweld {

inline constexpr uint8_t kCr = 13;
inline constexpr uint8_t kLf = 10;
inline constexpr uint8_t kCtrlZ = 26;

inline bool IsLineEnd(uint8_t c) { return c == kCr || c == kLf; }

#if defined(__SSE2__)
// The CRs and LFs among the 16 bytes at p: bit k is set when p[k] is one.
inline uint32_t LineEndMask16(const uint8_t* p) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kCr))),
                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kLf))));
  return static_cast<uint32_t>(_mm_movemask_epi8(ends));
}
#endif

// The CRs and LFs among the 64 bytes at p: bit k is set when p[k] is one.
inline uint64_t LineEndMask(const uint8_t* p) {
#if defined(__SSE2__)
  uint64_t mask = 0;
  for (uint32_t k = 0; k < 4; ++k) mask |= uint64_t{LineEndMask16(p + 16 * k)} << (16 * k);
  return mask;
#else
  uint64_t mask = 0;
  for (uint32_t k = 0; k < 64; ++k) mask |= uint64_t{IsLineEnd(p[k])} << k;
  return mask;
#endif
}

// How many of the n bytes at p come before the first CR or LF: n when there is none.
inline uint32_t FindLineEnd(const uint8_t* p, uint32_t n) {
  uint32_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    uint32_t mask = LineEndMask16(p + i);
    if (mask != 0) return i + static_cast<uint32_t>(__builtin_ctz(mask));
  }
#endif
  while (i < n && !IsLineEnd(p[i])) ++i;
  return i;
}

}  // namespace foliweld
