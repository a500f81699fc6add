// The place where a run stopped, as the runtime error report names it ("at SSSS:OOOO"): the part
// of the program (the segment) and the place within that part (the offset). The parts are
// numbered here, once; each file names its own places with them.
#pragma once

#include <cstdint>

namespace foliweld {

struct CodeLocation {
  uint16_t segment;
  uint16_t offset;
};

// The parts of the program, by the segment that their code locations carry.
inline constexpr uint16_t kDriverSegment = 1;     // the driver, its start-up, and the console
inline constexpr uint16_t kIndexSegment = 2;      // the index loader and its page records
inline constexpr uint16_t kConverterSegment = 3;  // the help source converter
inline constexpr uint16_t kMemorySegment = 4;     // the heap, and memory the system refuses
inline constexpr uint16_t kTextFileSegment = 5;   // the buffered text files

}  // namespace foliweld
