// The program's heap: one arena of a fixed budget of 655360 bytes, so that the memory figures of
// the run summary are exact and the same on every machine, and so that a run never takes more
// memory than the budget however large its input.
//
// Blocks are addressed by 32-bit references (offsets into the arena; 0 is "no block"), so a
// reference takes 4 bytes wherever the program stores one. Every block is accounted at its size
// rounded up to a multiple of 8 bytes. A request that the free space cannot meet gives no block.
// When the system refuses the arena itself, the heap is empty: as if its budget were 0.
#pragma once

#include <cstdint>
#include <memory>

namespace foliweld {

using HeapRef = uint32_t;
inline constexpr HeapRef kNoBlock = 0;
inline constexpr uint32_t kHeapBudget = 655360;

class Heap {
 public:
  explicit Heap(uint32_t budget = kHeapBudget);
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // Returns a block of at least `size` bytes, or kNoBlock when the free space cannot meet the
  // request (or a size of 0 is asked for). What happens then is the caller's affair.
  HeapRef Allocate(uint32_t size);
  // REQUIRES: `ref` came from Allocate with the same `size` and has not been freed.
  void Free(HeapRef ref, uint32_t size);

  uint8_t* At(HeapRef ref) { return arena_ + ref; }
  // The budget minus the accounted size of every live block.
  uint32_t FreeBytes() const { return free_bytes_; }

  // Test seam: refuse the k-th request from now on (1 = the next one); 0 refuses none.
  void RefuseRequest(uint64_t k) { refuse_at_ = k == 0 ? 0 : requests_ + k; }
  uint64_t Requests() const { return requests_; }

  static uint32_t Accounted(uint32_t size) { return (size + 7u) & ~7u; }

 private:
  // A free run of the arena: its size and the offset of the next free run (0 ends the list).
  struct FreeRun {
    uint32_t size;
    uint32_t next;
  };
  FreeRun* RunAt(uint32_t offset) { return reinterpret_cast<FreeRun*>(arena_ + offset); }

  struct Release {
    void operator()(uint8_t* storage) const;
  };
  std::unique_ptr<uint8_t[], Release> storage_;  // the arena and up to a page before it
  uint8_t* arena_;
  uint32_t first_free_ = 0;  // offset of the first free run, by address; 0 when none
  uint32_t free_bytes_;
  uint64_t requests_ = 0;
  uint64_t refuse_at_ = 0;
};

}  // namespace foliweld
