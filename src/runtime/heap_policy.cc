/*
 * Passes requests for blocks on to the runtime's heap and applies the run's policy when one cannot
 * be met.
 */
#include "runtime/heap_policy.h"

#include "runtime/runtime.h"

namespace foliweld {

static constexpr CodeLocation kHeapExhausted{kMemorySegment, 0x0001};

void InstallHeapFailurePolicy(Runtime& runtime) {
  runtime.heap_policy = HeapFailurePolicy::kGiveNoBlock;
}

HeapRef AllocateBlock(Runtime& runtime, uint32_t size) {
  HeapRef block = runtime.heap().Allocate(size);
  // Under kGiveNoBlock this is skipped and kNoBlock goes back to the caller, who must test for it.
  if (block == kNoBlock && runtime.heap_policy == HeapFailurePolicy::kStopRun) {
    runtime.RuntimeErrorStop(kOutOfMemory, kHeapExhausted);
  }
  return block;
}

void ReleaseBlock(Runtime& runtime, HeapRef block, uint32_t size) {
  runtime.heap().Free(block, size);
}

}  // namespace foliweld
