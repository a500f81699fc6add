// The ways of finding line ends against the plain byte-by-byte one, on blocks of bytes near CR
// and LF in value, CR LF pairs and runs of them at every offset.
#include "files/line_ends.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace foliweld {
namespace {

std::vector<uint8_t> Block(std::mt19937& random) {
  static const uint8_t kBytes[] = {kCr, kLf, kCr, kLf,  'a',  ';',  0,     9,
                                   11,  12,  14,  0x8A, 0x8D, 0xFF, kCtrlZ};
  std::vector<uint8_t> block(64 + 32);
  for (uint8_t& b : block) b = kBytes[random() % sizeof kBytes];
  return block;
}

TEST(LineEndsTest, EveryScanFindsWhatThePlainOneFinds) {
  std::mt19937 random(64);
  for (int k = 0; k < 20000; ++k) {
    std::vector<uint8_t> block = Block(random);
    LineMarks marks;
    marks.starts[0] = ';';
    marks.starts[1] = 0x8A;
    marks.held = 'a';
    marks.has_held = k % 2 == 0;
    BlockBits plain = PlainScan::Bits(block.data(), marks);
    auto same = [&plain](const BlockBits& other) {
      return plain.cr == other.cr && plain.lf == other.lf && plain.ctrl_z == other.ctrl_z &&
             plain.starts == other.starts && plain.held == other.held;
    };
#if FOLIWELD_X86
    ASSERT_TRUE(same(Sse2Scan::Bits(block.data(), marks)));
    if (ProcessorHasAvx2()) {
      ASSERT_TRUE(same(Avx2Scan::Bits(block.data(), marks)));
    }
#endif
    uint32_t n = static_cast<uint32_t>(random() % block.size());
    uint32_t first = 0;
    while (first < n && !IsLineEnd(block[first]) && block[first] != kCtrlZ) ++first;
    ASSERT_EQ(first, FindLineStop(block.data(), n));
  }
#if FOLIWELD_X86
  if (!ProcessorHasAvx2()) std::printf("this processor has no AVX2: the AVX2 scan is not tried\n");
#endif
}

TEST(LineEndsTest, FindLineStopOnTheEdgesOfItsBlocks) {
  const uint8_t kStops[] = {kCr, kLf, kCtrlZ};
  for (uint32_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 255u}) {
    for (uint32_t at = 0; at <= n; ++at) {
      std::vector<uint8_t> bytes(n + 1, 'x');
      if (at < n) bytes[at] = kStops[at % 3];
      bytes[n] = kCr;  // past the n bytes looked at: never found
      EXPECT_EQ(at, FindLineStop(bytes.data(), n)) << n << " bytes, line stop at " << at;
    }
  }
}

}  // namespace
}  // namespace foliweld
