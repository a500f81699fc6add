/*
 * Picks the DOS error by operation first and errno second, with a fallback for each operation, so
 * an unlisted errno still gets an answer.
 */
#include "host/linux/dos_error.h"

#include <cerrno>

#include "host/host.h"

namespace foliweld {

uint16_t DosErrorOf(int error, Operation operation) {
  switch (operation) {
    case Operation::kWalk:
      switch (error) {
        case EMFILE:
        case ENFILE:
          // WithDescriptorsToSpare looks for this number to release kept directories and try
          // again.
          return kErrTooManyOpenFiles;
        case EACCES:
        case EPERM:
          return kErrAccessDenied;
        default:
          return kErrPathNotFound;
      }
    case Operation::kOpen:
      switch (error) {
        case ENOENT:
          return kErrFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
          return kErrPathNotFound;
        case EMFILE:
        case ENFILE:
          return kErrTooManyOpenFiles;
        default:
          return kErrAccessDenied;
      }
    case Operation::kRead:
      return kErrReadFault;
    case Operation::kWrite:
    case Operation::kConsole:
      if (error == ENOSPC || error == EDQUOT || error == EFBIG) return kErrDiskFull;
      // EBADF at kWrite passes this by and ends as kErrWriteFault.
      if (operation == Operation::kConsole && error == EBADF) return kErrInvalidHandle;
      return kErrWriteFault;
    case Operation::kClose:
      return kErrWriteFault;
  }
  // Reached only with a value outside the enumerators, as each case above returns.
  return kErrAccessDenied;
}

}  // namespace foliweld
