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

// Bytes of a help source's text with the marks and line ends in it, most of them quiet: lines of
// letters ending in CR LF, now and then a mark or another line end, a line start with a mark, a
// Ctrl-Z or a stretch without a LF.
std::vector<uint8_t> MostlyQuietBytes(std::mt19937& random, size_t size) {
  static const uint8_t kOdd[] = {kCr, kLf, kCtrlZ, ';', '!', 'a', 0x8A};
  std::vector<uint8_t> bytes;
  while (bytes.size() < size) {
    size_t length = random() % 40 == 0 ? random() % 260 : random() % 50;
    if (random() % 25 == 0) bytes.push_back(random() % 2 ? ';' : '!');
    for (size_t k = 0; k < length; ++k) {
      bytes.push_back(random() % 400 == 0 ? kOdd[random() % sizeof kOdd] : 'x');
    }
    bytes.push_back(kCr);
    bytes.push_back(kLf);
  }
  bytes.resize(size);
  return bytes;
}

// The marks that the converter uses: ";" and "!" begin a marked line, "." is held during a search.
LineMarks ConverterMarks(bool has_held) {
  LineMarks marks;
  marks.starts[0] = ';';
  marks.starts[1] = '!';
  marks.held = 'a';
  marks.has_held = has_held;
  marks.whole_blocks = true;
  return marks;
}

TEST(LineEndsTest, EveryScanFindsTheQuietBlocksThatThePlainOneFinds) {
  std::mt19937 random(7);
  int quiet = 0;
  for (int k = 0; k < 20000; ++k) {
    // A block with the byte in front of it, the bytes of Block() or mostly quiet ones.
    std::vector<uint8_t> bytes = k % 2 == 0 ? Block(random) : MostlyQuietBytes(random, 65);
    const uint8_t* p = bytes.data() + 1;
    const LineMarks marks = ConverterMarks(k % 3 == 0);
    uint64_t plain_lf = 0;
    const bool plain = PlainScan::QuietBlock(p, marks, &plain_lf);
    quiet += plain;
    if (plain) {
      ASSERT_EQ(PlainScan::Lfs(p), plain_lf);
    }
#if FOLIWELD_X86
    uint64_t lf = 0;
    ASSERT_EQ(plain, Sse2Scan::QuietBlock(p, marks, &lf));
    if (plain) {
      ASSERT_EQ(plain_lf, lf);
    }
    ASSERT_EQ(PlainScan::Lfs(p), Sse2Scan::Lfs(p));
    if (ProcessorHasAvx2()) {
      ASSERT_EQ(plain, Avx2Scan::QuietBlock(p, marks, &lf));
      if (plain) {
        ASSERT_EQ(plain_lf, lf);
      }
      ASSERT_EQ(PlainScan::Lfs(p), Avx2Scan::Lfs(p));
    }
#endif
  }
  EXPECT_GT(quiet, 2000) << "many of the blocks are quiet";
}

// What makes a block loud, one byte at a time in a block of plain lines: the byte in front of it
// counts, a CR in the last byte does not.
TEST(LineEndsTest, QuietBlockTellsEachLoudByte) {
  struct Case {
    const char* what;
    size_t at;  // in the bytes from the one in front of the block on
    uint8_t byte;
    bool has_held;
    bool quiet;
  };
  const size_t kFront = 0;  // the byte in front of the block
  const size_t kNoLf = 66;  // a start first, the byte in front no LF
  const Case cases[] = {
      {"plain lines", 31, 'x', true, true},
      {"a lone LF", 31, kLf, true, false},
      {"a lone CR", 31, kCr, true, false},
      {"a CR in the last byte", 64, kCr, true, true},
      {"a CR in front, no LF after it", kFront, kCr, true, false},
      {"a Ctrl-Z", 31, kCtrlZ, true, false},
      {"the held byte", 31, 'a', true, false},
      {"the held byte, none held", 31, 'a', false, true},
      {"a start after a LF", 23, ';', true, false},
      {"a start inside a line", 26, '!', true, true},
      {"a start first, after the LF in front", 1, '!', true, false},
      {"a start first, after no LF", kNoLf, '!', true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(65, 'x');  // the byte in front, then the block
    bytes[0] = kLf;
    for (size_t cr : {9u, 21u, 41u}) {
      bytes[cr] = kCr;
      bytes[cr + 1] = kLf;
    }
    if (c.at == kNoLf) {
      bytes[0] = 'x';
      bytes[1] = c.byte;
    } else {
      bytes[c.at] = c.byte;
    }
    const LineMarks marks = ConverterMarks(c.has_held);
    const uint8_t* block = bytes.data() + 1;
    uint64_t lf;
    EXPECT_EQ(c.quiet, PlainScan::QuietBlock(block, marks, &lf));
#if FOLIWELD_X86
    EXPECT_EQ(c.quiet, Sse2Scan::QuietBlock(block, marks, &lf));
    if (ProcessorHasAvx2()) {
      EXPECT_EQ(c.quiet, Avx2Scan::QuietBlock(block, marks, &lf));
    }
#endif
  }
}

// A run of quiet blocks ends where one is loud or the third in a row holds no LF, with its LFs
// counted, also past the blocks after which the vector scans sum their counts.
TEST(LineEndsTest, EveryScanEndsAQuietRunWhereThePlainOneDoes) {
  std::mt19937 random(11);
  for (int k = 0; k < 300; ++k) {
    const size_t size = 64 + random() % 16384;
    std::vector<uint8_t> bytes = MostlyQuietBytes(random, size);
    const LineMarks marks = ConverterMarks(k % 2 == 0);
    const uint32_t at = 1 + static_cast<uint32_t>(random() % 64);
    const uint32_t end = static_cast<uint32_t>(size);
    const PlainScan::Run plain = PlainScan::QuietRun(bytes.data(), at, end, marks);
    uint32_t blocks_without_lf = 0;
    uint32_t lines = 0;
    for (uint32_t b = at; b < plain.end; b += 64) {
      uint64_t lf;
      ASSERT_TRUE(PlainScan::QuietBlock(bytes.data() + b, marks, &lf));
      blocks_without_lf = lf == 0 ? blocks_without_lf + 1 : 0;
      ASSERT_LE(blocks_without_lf, PlainScan::kMostWithoutLf);
      lines += static_cast<uint32_t>(__builtin_popcountll(lf));
    }
    ASSERT_EQ(lines, plain.lines);
#if FOLIWELD_X86
    auto same = [&plain](const PlainScan::Run& run) {
      return run.end == plain.end && run.lines == plain.lines &&
             run.last_lf_block == plain.last_lf_block;
    };
    ASSERT_TRUE(same(Sse2Scan::QuietRun(bytes.data(), at, end, marks)));
    if (ProcessorHasAvx2()) {
      ASSERT_TRUE(same(Avx2Scan::QuietRun(bytes.data(), at, end, marks)));
    }
#endif
  }
  // Runs over a whole buffer of the shortest lines, empty ones at the most LFs a block can hold,
  // so that the counts are summed on the way.
  for (const std::vector<uint8_t>& line : {std::vector<uint8_t>{kCr, kLf}, {'x', kCr, kLf}}) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < 16384) bytes.insert(bytes.end(), line.begin(), line.end());
    const uint32_t at = static_cast<uint32_t>(line.size());
    const LineMarks marks = ConverterMarks(false);
    const PlainScan::Run plain = PlainScan::QuietRun(bytes.data(), at, 16384, marks);
    EXPECT_EQ(at + 255 * 64, plain.end);
    EXPECT_EQ(uint32_t{255 * 64} / line.size(), plain.lines);
#if FOLIWELD_X86
    EXPECT_EQ(plain.lines, Sse2Scan::QuietRun(bytes.data(), at, 16384, marks).lines);
    if (ProcessorHasAvx2()) {
      EXPECT_EQ(plain.lines, Avx2Scan::QuietRun(bytes.data(), at, 16384, marks).lines);
    }
#endif
  }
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
