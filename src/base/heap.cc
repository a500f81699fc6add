#include "base/heap.h"

#include <cstdlib>
#include <cstring>

namespace foliweld {

// The arena starts with 8 unused bytes so that no block has the reference 0.
static constexpr uint32_t kArenaStart = 8;

// The arena lies half way into a memory page. The system copies a read into a buffer that
// starts a few bytes past a page boundary at a third of its speed, and the blocks that follow
// large blocks of a power of two bytes (the slot array, the index's buffer) start 8 bytes past
// a multiple of 4096 in the arena: so placed, they start in the middle of a page instead.
static constexpr uintptr_t kPage = 4096;
static constexpr uintptr_t kArenaPlace = kPage / 2;

static uint8_t* PlaceArena(uint8_t* storage) {
  uintptr_t at = reinterpret_cast<uintptr_t>(storage) % kPage;
  return storage + (kArenaPlace + kPage - at) % kPage;
}

// Room for a heap of budget 0: an arena that the system refuses leaves the heap empty, and every
// request then gives no block, as when the budget is spent.
alignas(8) static uint8_t kNoArena[kArenaStart];

// The arena comes from calloc, which answers a refusal with null: operator new, even its nothrow
// form, can end the process when memory is short (it throws inside, and the exception itself
// needs memory).
static uint8_t* TakeArena(uint32_t budget) {
  return static_cast<uint8_t*>(std::calloc(Heap::Accounted(budget) + kArenaStart + kPage, 1));
}

void Heap::Release::operator()(uint8_t* storage) const { std::free(storage); }

Heap::Heap(uint32_t budget)
    : storage_(TakeArena(budget)),
      arena_(storage_ != nullptr ? PlaceArena(storage_.get()) : kNoArena),
      free_bytes_(storage_ != nullptr ? Accounted(budget) : 0) {
  if (free_bytes_ > 0) {
    first_free_ = kArenaStart;
    *RunAt(first_free_) = FreeRun{free_bytes_, 0};
  }
}

// First fit over the address-ordered list of free runs.
HeapRef Heap::Allocate(uint32_t size) {
  ++requests_;
  if (refuse_at_ != 0 && requests_ == refuse_at_) return kNoBlock;
  if (size == 0 || size > free_bytes_) return kNoBlock;
  uint32_t need = Accounted(size);
  uint32_t prev = 0;
  for (uint32_t run = first_free_; run != 0; prev = run, run = RunAt(run)->next) {
    FreeRun found = *RunAt(run);
    if (found.size < need) continue;
    uint32_t rest = found.size - need;
    uint32_t next = found.next;
    if (rest > 0) {
      next = run + need;
      *RunAt(next) = FreeRun{rest, found.next};
    }
    if (prev == 0) {
      first_free_ = next;
    } else {
      RunAt(prev)->next = next;
    }
    free_bytes_ -= need;
    return run;
  }
  return kNoBlock;
}

// Puts the block back in address order and merges it with free neighbours on either side.
void Heap::Free(HeapRef ref, uint32_t size) {
  if (ref == kNoBlock || size == 0) return;
  uint32_t need = Accounted(size);
  free_bytes_ += need;
  uint32_t prev = 0;
  uint32_t next = first_free_;
  while (next != 0 && next < ref) {
    prev = next;
    next = RunAt(next)->next;
  }
  *RunAt(ref) = FreeRun{need, next};
  if (next != 0 && ref + need == next) {
    RunAt(ref)->size += RunAt(next)->size;
    RunAt(ref)->next = RunAt(next)->next;
  }
  if (prev == 0) {
    first_free_ = ref;
  } else if (prev + RunAt(prev)->size == ref) {
    RunAt(prev)->size += RunAt(ref)->size;
    RunAt(prev)->next = RunAt(ref)->next;
  } else {
    RunAt(prev)->next = ref;
  }
}

}  // namespace foliweld
