/*
 * Builds and frees the heap records that hold page texts, taking the block size from RecordSize
 * both times, so a record's length byte must stay unchanged until its release.
 */
#include "index/page_ref.h"

#include "runtime/heap_policy.h"
#include "runtime/runtime.h"
#include "text/dos_line.h"

namespace foliweld {

static constexpr CodeLocation kNoMemoryForPageRef{kIndexSegment, 0x0001};

static uint32_t RecordSize(size_t text_length) { return 3 + static_cast<uint32_t>(text_length); }

HeapRef NewPageRef(Runtime& runtime, std::string_view pageText) {
  // The cut keeps the length within the single byte that ReleasePageRef reads back; "112" makes a
  // block of 6 bytes.
  if (pageText.size() > kMaxLineLength) pageText = pageText.substr(0, kMaxLineLength);
  HeapRef ref = AllocateBlock(runtime, RecordSize(pageText.size()));
  if (ref == kNoBlock) runtime.RuntimeErrorStop(kOutOfMemory, kNoMemoryForPageRef);
  uint8_t* bytes = runtime.heap().At(ref);
  bytes[0] = bytes[1] = 0;
  bytes[2] = static_cast<uint8_t>(pageText.size());
  std::memcpy(bytes + 3, pageText.data(), pageText.size());
  return ref;
}

void ReleasePageRef(Runtime& runtime, HeapRef ref) {
  uint32_t length = runtime.heap().At(ref)[2];
  ReleaseBlock(runtime, ref, RecordSize(length));
}

}  // namespace foliweld
