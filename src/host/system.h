// What the driver needs of Linux itself, beside the DOS seam of Host: the start directory entered
// from the directory the process was started in, the directory the copies are written into when
// it is not the start directory, a file named by the user's own path (the depfile) and its
// identity, the stack, and the system's text for an error. LinuxSystem is the
// real one; the tests have a fake that records what was asked and answers as it is told.
//
// Error convention: operations answer 0 or the system's error number (an errno value), never a
// DOS one: what they report is shown to the user with the system's own text (ErrorText).
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace foliweld {

class System {
 public:
  virtual ~System() = default;

  // Makes `dir` (a path from the directory the process was started in) the start directory,
  // drive C:, as if the program had been started in it. REQUIRES: no file has been opened
  // through the host yet.
  virtual int EnterStartDirectory(std::string_view dir) = 0;
  // Writes `contents` as the whole of the file at `path` (a path from the directory the process
  // was started in, not the start directory). Symbolic links at `path` are followed to their end,
  // also to a file that is not there yet, which is then made where the last link points; the
  // links stay as they are. A device, FIFO or socket found there is opened and written in place,
  // never replaced (a FIFO that no process reads, and a socket, answer ENXIO at once rather than
  // wait). Any other file is replaced through a new file in the directory where it lies, which is
  // then renamed over it, so that a reader never sees half of it. On failure a replaced file is
  // as it was.
  virtual int ReplaceFile(std::string_view path, std::string_view contents) = 0;
  // Makes `dir` (a path from the directory the process was started in) the directory that the
  // copies are written into, instead of beside their sources, making it and its parents where
  // they are missing (0777 less the umask). REQUIRES: no file has been opened through the host
  // yet.
  virtual int MakeCopyDirectory(std::string_view dir) = 0;
  // Sets *identity to the identity of the file at `path` (a path as for ReplaceFile), its
  // symbolic links followed. Answers 0, ENOENT when there is no such file (a link that leads
  // nowhere too), or another error number.
  virtual int IdentityOfPath(std::string_view path, FileIdentity* identity) = 0;
  // The system's text for an error number that an operation here answered.
  virtual std::string_view ErrorText(int error) = 0;

  // Makes sure that the stack can grow to `bytes`, raising the process's limit where the system
  // allows; false when it cannot have that much.
  virtual bool EnsureStack(uint32_t bytes) = 0;
};

}  // namespace foliweld
