// The allocation failure policy of a run, kept in its Runtime. Until InstallHeapFailurePolicy has
// run, a heap request that cannot be met stops the run with runtime error 203; from then on it
// gives its caller no block, and each caller decides what that means (the name table reports a
// status, a page record stops the run, a text file keeps its built-in buffer).
//
// Every block the program takes from the heap goes through AllocateBlock and ReleaseBlock.
#pragma once

#include <cstdint>

#include "base/heap.h"

namespace foliweld {

class Runtime;

enum class HeapFailurePolicy { kStopRun, kGiveNoBlock };

void InstallHeapFailurePolicy(Runtime& runtime);

// A block of `size` bytes from the runtime's heap, or kNoBlock under the policy.
HeapRef AllocateBlock(Runtime& runtime, uint32_t size);
void ReleaseBlock(Runtime& runtime, HeapRef block, uint32_t size);

}  // namespace foliweld
