#include "host/linux/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace foliweld {

// Waits until fd can take more bytes; answers 0 or an errno value.
static int WaitUntilWritable(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
      if (int error = WaitUntilWritable(fd)) return error;
      continue;
    }
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace foliweld
