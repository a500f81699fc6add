// The one place where the Linux system's error numbers become the DOS error numbers that the host
// answers: which one depends on where the failure happened.
#pragma once

#include <cstdint>

namespace foliweld {

// Where a failure happened: on a directory on the way to a file, at the file's open or create, at
// a read, a write or a close of an open file, or at a write to the console or standard error.
enum class Operation { kWalk, kOpen, kRead, kWrite, kClose, kConsole };

// The DOS error number of the errno value `error` at `operation`.
uint16_t DosErrorOf(int error, Operation operation);

}  // namespace foliweld
