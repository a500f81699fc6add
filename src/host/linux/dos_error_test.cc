#include "host/linux/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "host/host.h"

namespace foliweld {
namespace {

TEST(DosErrorTest, EachFailureGetsTheNumberOfWhereItHappened) {
  struct Case {
    int error;
    Operation operation;
    uint16_t dos;
  };
  const Case cases[] = {
      // A directory on the way: no such directory, unless the rights or the descriptors fail.
      {ENOENT, Operation::kWalk, kErrPathNotFound},
      {ENOTDIR, Operation::kWalk, kErrPathNotFound},
      {ENODEV, Operation::kWalk, kErrPathNotFound},  // a drive other than C:
      {ENAMETOOLONG, Operation::kWalk, kErrPathNotFound},
      {ELOOP, Operation::kWalk, kErrPathNotFound},
      {EACCES, Operation::kWalk, kErrAccessDenied},
      {EPERM, Operation::kWalk, kErrAccessDenied},
      {EMFILE, Operation::kWalk, kErrTooManyOpenFiles},
      {ENFILE, Operation::kWalk, kErrTooManyOpenFiles},
      // The file itself: anything but a missing file, a bad path or the descriptors is denied.
      {ENOENT, Operation::kOpen, kErrFileNotFound},
      {ENOTDIR, Operation::kOpen, kErrPathNotFound},
      {ENAMETOOLONG, Operation::kOpen, kErrPathNotFound},
      {EMFILE, Operation::kOpen, kErrTooManyOpenFiles},
      {ENFILE, Operation::kOpen, kErrTooManyOpenFiles},
      {EACCES, Operation::kOpen, kErrAccessDenied},
      {EISDIR, Operation::kOpen, kErrAccessDenied},
      {EROFS, Operation::kOpen, kErrAccessDenied},
      {ELOOP, Operation::kOpen, kErrAccessDenied},   // a link in a copy's place
      {ENOSPC, Operation::kOpen, kErrAccessDenied},  // no inode left for a new copy
      // Reads, writes and closes of open files.
      {EIO, Operation::kRead, kErrReadFault},
      {EISDIR, Operation::kRead, kErrReadFault},
      {ENOSPC, Operation::kWrite, kErrDiskFull},
      {EDQUOT, Operation::kWrite, kErrDiskFull},
      {EFBIG, Operation::kWrite, kErrDiskFull},
      {EIO, Operation::kWrite, kErrWriteFault},
      {EBADF, Operation::kWrite, kErrWriteFault},
      {EIO, Operation::kClose, kErrWriteFault},
      {ENOSPC, Operation::kClose, kErrWriteFault},
      // The console: as a write, but a closed standard output is an invalid handle.
      {EBADF, Operation::kConsole, kErrInvalidHandle},
      {EPIPE, Operation::kConsole, kErrWriteFault},
      {ENOSPC, Operation::kConsole, kErrDiskFull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.dos, DosErrorOf(c.error, c.operation))
        << std::strerror(c.error) << " at operation " << static_cast<int>(c.operation);
  }
}

}  // namespace
}  // namespace foliweld
