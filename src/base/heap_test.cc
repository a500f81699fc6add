#include "base/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace foliweld {
namespace {

TEST(HeapTest, BlocksAreAccountedInEights) {
  struct Case {
    uint32_t size;
    uint32_t accounted;
  };
  const Case cases[] = {{1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {260, 264}};
  Heap heap;
  ASSERT_EQ(kHeapBudget, heap.FreeBytes());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(c.accounted, Heap::Accounted(c.size));
    const uint32_t before = heap.FreeBytes();
    HeapRef block = heap.Allocate(c.size);
    ASSERT_NE(kNoBlock, block);
    EXPECT_EQ(before - c.accounted, heap.FreeBytes());
    heap.Free(block, c.size);
    EXPECT_EQ(before, heap.FreeBytes());
  }
}

TEST(HeapTest, LiveBlocksDoNotOverlap) {
  Heap heap(256);
  const uint32_t sizes[] = {1, 13, 8, 40, 3, 60};
  std::vector<HeapRef> blocks;
  for (uint32_t size : sizes) {
    HeapRef block = heap.Allocate(size);
    ASSERT_NE(kNoBlock, block) << size;
    blocks.push_back(block);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    std::memset(heap.At(blocks[i]), static_cast<int>('a' + i), sizes[i]);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(std::string(sizes[i], static_cast<char>('a' + i)),
              std::string(reinterpret_cast<const char*>(heap.At(blocks[i])), sizes[i]))
        << i;
  }
  EXPECT_EQ(256u - (8 + 16 + 8 + 40 + 8 + 64), heap.FreeBytes());
}

TEST(HeapTest, ARequestBeyondWhatIsLeftGetsNoBlock) {
  Heap heap(64);
  EXPECT_EQ(kNoBlock, heap.Allocate(65));
  EXPECT_EQ(kNoBlock, heap.Allocate(0));
  EXPECT_EQ(64u, heap.FreeBytes());
  HeapRef first = heap.Allocate(40);
  ASSERT_NE(kNoBlock, first);
  EXPECT_EQ(kNoBlock, heap.Allocate(25));  // 24 left
  EXPECT_EQ(24u, heap.FreeBytes());
  HeapRef rest = heap.Allocate(17);  // accounted 24: exactly what is left
  ASSERT_NE(kNoBlock, rest);
  EXPECT_EQ(0u, heap.FreeBytes());
  EXPECT_EQ(kNoBlock, heap.Allocate(1));
  // A huge request must not wrap round in the rounding.
  EXPECT_EQ(kNoBlock, heap.Allocate(0xFFFFFFFFu));
  heap.Free(first, 40);
  EXPECT_EQ(kNoBlock, heap.Allocate(0xFFFFFFFCu));
  EXPECT_EQ(40u, heap.FreeBytes());
}

TEST(HeapTest, WholeBudgetInOneBlock) {
  Heap heap;
  HeapRef all = heap.Allocate(kHeapBudget);
  ASSERT_NE(kNoBlock, all);
  EXPECT_EQ(0u, heap.FreeBytes());
  heap.At(all)[0] = 1;
  heap.At(all)[kHeapBudget - 1] = 2;
  heap.Free(all, kHeapBudget);
  EXPECT_EQ(kHeapBudget, heap.FreeBytes());
  EXPECT_NE(kNoBlock, heap.Allocate(kHeapBudget));
}

TEST(HeapTest, FreedBlockIsReused) {
  Heap heap(48);
  HeapRef a = heap.Allocate(16);
  HeapRef b = heap.Allocate(16);
  HeapRef c = heap.Allocate(16);
  ASSERT_NE(kNoBlock, c);
  heap.Free(b, 16);
  EXPECT_EQ(b, heap.Allocate(10));
  EXPECT_EQ(kNoBlock, heap.Allocate(1));
  heap.Free(a, 16);
  EXPECT_EQ(a, heap.Allocate(16));
}

// Three neighbouring blocks that fill the heap; freed in every order, they join up again.
TEST(HeapTest, FreedNeighboursCoalesce) {
  const std::vector<int> orders[] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                     {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
    Heap heap(72);
    const uint32_t sizes[] = {24, 16, 32};
    HeapRef blocks[3];
    for (int i = 0; i < 3; ++i) {
      blocks[i] = heap.Allocate(sizes[i]);
      ASSERT_NE(kNoBlock, blocks[i]);
      std::memset(heap.At(blocks[i]), 0xEE, sizes[i]);  // scribble over the whole block
    }
    ASSERT_EQ(0u, heap.FreeBytes());
    heap.Free(blocks[order[0]], sizes[order[0]]);
    heap.Free(blocks[order[1]], sizes[order[1]]);
    // The two freed blocks fit one request of their joint size when they are neighbours.
    const bool neighbours = std::abs(order[0] - order[1]) == 1;
    const uint32_t joint = sizes[order[0]] + sizes[order[1]];
    HeapRef joined = heap.Allocate(joint);
    EXPECT_EQ(neighbours, joined != kNoBlock);
    if (joined != kNoBlock) {
      EXPECT_EQ(std::min(blocks[order[0]], blocks[order[1]]), joined);
      heap.Free(joined, joint);
    }
    heap.Free(blocks[order[2]], sizes[order[2]]);
    EXPECT_EQ(72u, heap.FreeBytes());
    EXPECT_EQ(blocks[0], heap.Allocate(72));
  }
}

TEST(HeapTest, FreeSpaceSplitInTwoDoesNotMeetTheJointSize) {
  Heap heap(48);
  HeapRef a = heap.Allocate(16);
  HeapRef b = heap.Allocate(16);
  HeapRef c = heap.Allocate(16);
  heap.Free(a, 16);
  heap.Free(c, 16);
  EXPECT_EQ(32u, heap.FreeBytes());
  EXPECT_EQ(kNoBlock, heap.Allocate(32));
  EXPECT_EQ(32u, heap.FreeBytes());
  // Both halves still serve requests that fit them, first fit by address.
  EXPECT_EQ(a, heap.Allocate(16));
  EXPECT_EQ(c, heap.Allocate(9));
  heap.Free(b, 16);
  EXPECT_EQ(16u, heap.FreeBytes());
}

TEST(HeapTest, RefuseRequestRefusesOnlyTheKthRequest) {
  Heap heap(64);
  heap.RefuseRequest(2);
  HeapRef first = heap.Allocate(8);
  EXPECT_NE(kNoBlock, first);
  EXPECT_EQ(kNoBlock, heap.Allocate(8));
  EXPECT_EQ(56u, heap.FreeBytes());  // the refused request took nothing
  EXPECT_NE(kNoBlock, heap.Allocate(8));
  EXPECT_NE(kNoBlock, heap.Allocate(8));

  heap.RefuseRequest(1);
  EXPECT_EQ(kNoBlock, heap.Allocate(8));
  EXPECT_NE(kNoBlock, heap.Allocate(8));

  heap.RefuseRequest(3);
  heap.RefuseRequest(0);  // takes the refusal back
  for (int i = 0; i < 3; ++i) EXPECT_NE(kNoBlock, heap.Allocate(1)) << i;
  EXPECT_EQ(64u - 7 * 8, heap.FreeBytes());
}

// The text buffers taken after the slot array start 8 bytes past a multiple of 4096 in the
// arena; in memory they must not start just past a page boundary, where the system's copies
// into them run at a third of their speed.
TEST(HeapTest, BlocksAfterLargeOnesDoNotStartJustPastAPageBoundary) {
  for (int round = 0; round < 3; ++round) {
    Heap heap;
    HeapRef slots = heap.Allocate(32768);
    HeapRef buffer = heap.Allocate(16384);
    ASSERT_EQ(slots + 32768, buffer);
    uintptr_t in_page = reinterpret_cast<uintptr_t>(heap.At(buffer)) % 4096;
    EXPECT_GE(in_page, 64u) << round;
  }
}

}  // namespace
}  // namespace foliweld
