// The one way the host writes bytes to a descriptor: every byte, whatever the system takes at a
// time. The program's own writes, those done on the side (host/write_behind.h), the console and
// standard error all go through it.
#pragma once

#include <cstddef>

namespace foliweld {

// Writes every byte; a write that the system takes only in part is tried again for the rest,
// so that a full disk shows as its error, and a descriptor that cannot take more for now (a
// non-blocking pipe whose reader is slow) is waited for. Answers 0 or an errno value.
int WriteAll(int fd, const char* data, size_t size);

}  // namespace foliweld
