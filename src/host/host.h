// The DOS seam: everything the program needs of its platform as a DOS program has it (files named
// the DOS way, the current drive and directory, the country's upper-case mapping, the heap, the
// console, standard error and the exit code) is asked of a Host. LinuxHost (host/linux) is the
// real one; the tests' FakeHost keeps its files in memory and can be told to fail, so that every
// fault can be tested. What the driver needs of Linux itself is asked of a System (host/system.h).
//
// Error convention: operations answer 0 on success or a DOS error number (see DosError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/heap.h"

namespace foliweld {

// The DOS error numbers that the host reports.
enum DosError : uint16_t {
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyOpenFiles = 4,
  kErrAccessDenied = 5,
  kErrInvalidHandle = 6,
  kErrReadFault = 30,
  kErrWriteFault = 29,
  kErrDiskFull = 101,
};

// The handle of no open file.
inline constexpr int kNoHandle = -1;

// Names one file of the host, whatever spelling reached it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class Host {
 public:
  virtual ~Host() = default;

  // Files. Names are DOS names ("C:\DOCS\HELP.TXT", "HELP.TXT"); handles are the host's. A
  // name matches a file without regard to case through the upper-case table in force (see
  // UseUpcaseTable); a file whose name has the same bytes wins.
  virtual uint16_t OpenRead(std::string_view dos_name, int* handle) = 0;
  // Creates the file, or truncates it when it exists (it keeps its permissions), or replaces it
  // by a new file when other names link to it, so that they keep their content, or when the
  // program's user may not write it (its mode does not let its owner write it, or it is another
  // user's that the user may not write), where its directory allows. A new file takes the read and
  // write permissions of `like_handle`, an open file (the source a copy is made from), and always
  // its owner's read and write permissions, less the umask; kNoHandle gives read and write for
  // all, less the umask.
  virtual uint16_t Create(std::string_view dos_name, int like_handle, int* handle) = 0;
  // Reads up to `size` bytes; `*got` is 0 at the end of the file.
  virtual uint16_t Read(int handle, uint8_t* buffer, uint32_t size, uint32_t* got) = 0;
  // Writes all `size` bytes; a write accepted only in part answers kErrDiskFull.
  virtual uint16_t Write(int handle, const uint8_t* data, uint32_t size) = 0;
  virtual uint16_t Close(int handle) = 0;
  // The identity of an open file.
  virtual FileIdentity IdentityOf(int handle) = 0;
  // The identity of the existing file that OpenRead of dos_name would open; false when there is
  // none.
  virtual bool FindIdentity(std::string_view dos_name, FileIdentity* identity) = 0;
  // The identity of the existing file that Create of dos_name would write (a copy's check, which
  // must find the file the create would truncate); false when there is none.
  virtual bool FindCopyIdentity(std::string_view dos_name, FileIdentity* identity) = 0;
  // The path of the file that the last successful OpenRead or Create opened, each component spelt
  // as it is on disk and joined by "/" ("Sub/Intro.txt"): from the start directory, or for a copy
  // from the copies' directory (the start directory unless the host writes copies elsewhere).
  // Valid until the next open or create.
  virtual std::string_view PathOfLastOpen() = 0;
  // What the last OpenRead or Create made of its name, whether or not the open then succeeded:
  // the path it reached (as PathOfLastOpen gives it; empty when the name reached no entry), and
  // whether a component of the name reached its entry only by folding, among two or more
  // entries that fold alike (the first of them in byte order being used). Valid until the next
  // open or create.
  struct Resolution {
    std::string_view path;
    bool ambiguous = false;
  };
  virtual Resolution LastResolution() = 0;

  // Drives: the letter of the current drive, and the current directory of drive `drive`
  // (1 = A), without drive and leading backslash, at most 64 characters; false when the drive
  // does not exist. `dir` must have room for 64 characters; `*length` receives its length.
  virtual char CurrentDrive() = 0;
  virtual bool CurrentDirectory(uint8_t drive, char* dir, uint8_t* length) = 0;

  // The country's upper-case image of `c` (0x80 to 0xA5); false when the system offers none.
  virtual bool CountryUpcase(uint8_t c, uint8_t* image) = 0;
  // The program's upper-case images of 0x80 to 0xA5, by which file names are matched from now
  // on as the program folds them ("a" to "z" and these). Until it is called, a-z alone fold.
  virtual void UseUpcaseTable(const uint8_t (&images)[38]) = 0;

  // The program's memory, of a fixed budget (base/heap.h).
  virtual Heap& heap() = 0;

  // Standard output: the console and the runtime error report.
  virtual uint16_t WriteConsole(const char* data, size_t size) = 0;
  virtual bool ConsoleIsTerminal() = 0;
  // Whether the terminal takes the erase to the end of the line (ESC [K); false for a terminal
  // that its user calls dumb (TERM unset, empty or "dumb").
  virtual bool TerminalErases() = 0;
  // Whether standard output is a regular file, and then its identity: a file that the run must
  // not read or write as a help source or a copy.
  virtual bool ConsoleFile(FileIdentity* identity) = 0;
  // Standard error: the program's lines that are no part of the console's output (a refused
  // command line, warnings, the error line of a run that ends early).
  virtual uint16_t WriteError(const char* data, size_t size) = 0;
  virtual bool ErrorIsTerminal() = 0;

  // Ends the process with `code`.
  [[noreturn]] virtual void Exit(uint8_t code) = 0;
};

}  // namespace foliweld
