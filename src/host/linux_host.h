// The Linux host. The directory in which the program is started is drive C:, whose current
// directory is its root; no other drive exists. A DOS name maps to a path below the start
// directory: "\" and "/" separate components, empty components and "." are skipped, ".." goes up
// but never above C:\, and each component matches a directory entry without regard to the case
// of a-z (an entry equal byte for byte wins, otherwise the first match in byte order). Nothing
// outside the start directory is ever read or written.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace foliweld {

class LinuxHost : public Host {
 public:
  LinuxHost();
  ~LinuxHost() override;

  uint16_t OpenRead(std::string_view dos_name, int* handle) override;
  uint16_t Create(std::string_view dos_name, int* handle) override;
  uint16_t Read(int handle, uint8_t* buffer, uint32_t size, uint32_t* got) override;
  uint16_t Write(int handle, const uint8_t* data, uint32_t size) override;
  uint16_t Close(int handle) override;
  FileIdentity IdentityOf(int handle) override;
  bool FindIdentity(std::string_view dos_name, FileIdentity* identity) override;

  char CurrentDrive() override { return 'C'; }
  bool CurrentDirectory(uint8_t drive, char* dir, uint8_t* length) override;
  bool CountryUpcase(uint8_t c, uint8_t* image) override;

  Heap& heap() override { return heap_; }

  uint16_t WriteConsole(const char* data, size_t size) override;
  bool ConsoleIsTerminal() override;
  uint16_t WriteError(const char* data, size_t size) override;
  [[noreturn]] void Exit(uint8_t code) override;

 private:
  struct Resolved;
  // Opens the directory that holds the last component of dos_name; answers 0 or a DOS error.
  uint16_t Resolve(std::string_view dos_name, bool for_create, Resolved* out);
  // Checks and keeps a file just opened (fd, or -1 with errno set); answers 0 or a DOS error.
  uint16_t TakeOpenedFile(int fd, int* handle);

  int start_dir_;  // the start directory, drive C:
  // Directories already reached, kept open for the run (at most kKeptDirectories of them), by
  // the components that led to them ("\COMMS\SERIO"): a help tree reaches each of its files
  // three times (read, check, create) through the same directories. The run creates files only,
  // and a file it creates never changes the entry that a directory component matches.
  static constexpr size_t kKeptDirectories = 64;
  std::map<std::string, int, std::less<>> directories_;
  // The last component of the name just resolved, when no entry of its kept directory matched
  // it: the check of a copy is followed at once by its creation, which then need not read the
  // directory again. Any later resolution forgets it.
  struct Absent {
    int dir = -1;
    std::string name;
  };
  Absent absent_;
  // The identity of each open file, taken when it was opened, by handle.
  std::map<int, FileIdentity> identities_;
  Heap heap_;
};

}  // namespace foliweld
