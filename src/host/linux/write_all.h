// The one way the Linux host and system write bytes to a descriptor: every byte, whatever the
// system takes at a time. The copies, the console, standard error and the depfile all go through
// it.
#pragma once

#include <cstddef>

namespace foliweld {

// Writes every byte; a write that the system takes only in part is tried again for the rest,
// so that a full disk shows as its error, and a descriptor that cannot take more for now (a
// non-blocking pipe whose reader is slow) is waited for. Answers 0 or an errno value.
int WriteAll(int fd, const char* data, size_t size);

}  // namespace foliweld
