// What the driver needs of Linux itself, beside the DOS seam of Host: the start directory entered
// from the directory the process was started in, a file named by the user's own path (the
// depfile), the stack, and the system's text for an error. LinuxSystem is the real one; the tests
// have a fake that records what was asked and answers as it is told.
//
// Error convention: operations answer 0 or the system's error number (an errno value), never a
// DOS one: what they report is shown to the user with the system's own text (ErrorText).
#pragma once

#include <cstdint>
#include <string_view>

namespace foliweld {

class System {
 public:
  virtual ~System() = default;

  // Makes `dir` (a path from the directory the process was started in) the start directory,
  // drive C:, as if the program had been started in it. REQUIRES: no file has been opened
  // through the host yet.
  virtual int EnterStartDirectory(std::string_view dir) = 0;
  // Writes `contents` as the whole of the file at `path` (a path from the directory the process
  // was started in, not the start directory), through a new file in the same directory that is
  // then renamed over it, so that a reader never sees half of it. On failure the file at `path`
  // is as it was.
  virtual int ReplaceFile(std::string_view path, std::string_view contents) = 0;
  // Makes `dir` (a path from the directory the process was started in) the directory that the
  // copies are written into, instead of beside their sources, making it and its parents where
  // they are missing (0777 less the umask). REQUIRES: no file has been opened through the host
  // yet.
  virtual int MakeCopyDirectory(std::string_view dir) = 0;
  // The system's text for an error number that an operation here answered.
  virtual std::string_view ErrorText(int error) = 0;

  // Makes sure that the stack can grow to `bytes`, raising the process's limit where the system
  // allows; false when it cannot have that much.
  virtual bool EnsureStack(uint32_t bytes) = 0;
};

}  // namespace foliweld
