// The value stored for an identifier: the number of the topic that documents it (0 until a topic
// is matched) and its manual page text. A record is one heap block of 3 + n bytes (the topic
// number, a length byte, the n characters), so it takes memory in proportion to its text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/heap.h"

namespace foliweld {

class Runtime;

// A view of one record in the heap.
class PageRef {
 public:
  PageRef(Heap& heap, HeapRef ref) : bytes_(heap.At(ref)) {}

  int16_t TopicNumber() const {
    int16_t number;
    std::memcpy(&number, bytes_, sizeof number);
    return number;
  }
  void SetTopicNumber(int16_t number) { std::memcpy(bytes_, &number, sizeof number); }
  std::string_view PageText() const {
    return std::string_view(reinterpret_cast<const char*>(bytes_ + 3), bytes_[2]);
  }

 private:
  uint8_t* bytes_;
};

// A new record with TopicNumber 0 and pageText (at most 255 characters). When no memory is left
// for it, the run stops with runtime error 203.
HeapRef NewPageRef(Runtime& runtime, std::string_view pageText);
void ReleasePageRef(Runtime& runtime, HeapRef ref);

}  // namespace foliweld
