// The Linux host. The start directory (the directory the host is made in, or the one that
// Restart finds the process in) is drive C:, whose current directory is its root; no other drive
// exists. A DOS name maps to a path below the start
// directory by the host's name rules (host/dos_name.h): it is cut at a NUL, split into at most 128
// components, of which ".." never goes above C:\, and each component reaches a directory entry
// without regard to case, as the program folds letters (an entry equal byte for byte wins,
// otherwise the first match in byte order). Nothing outside the start directory is ever written;
// a read may follow a link.
//
// Only regular files are opened, and their type is looked at before they are opened. What is
// learnt of open files is kept in storage of fixed size; the directories reached are kept in
// storage of their own that grows with them (host/linux/directory_cache.h), and nothing is
// allocated for a file's lines.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "host/dos_name.h"
#include "host/host.h"
#include "host/linux/directory_cache.h"

namespace foliweld {

// A path below the start directory as its entries are spelt on disk, joined by "/"; what does not
// fit its room is left out.
struct DiskPath {
  static constexpr size_t kRoom = 512;
  char text[kRoom];
  size_t length = 0;

  void Append(std::string_view part);
  std::string_view View() const { return std::string_view(text, length); }
};

class LinuxHost : public Host {
 public:
  LinuxHost();

  uint16_t OpenRead(std::string_view dos_name, int* handle) override;
  uint16_t Create(std::string_view dos_name, int like_handle, int* handle) override;
  uint16_t Read(int handle, uint8_t* buffer, uint32_t size, uint32_t* got) override;
  uint16_t Write(int handle, const uint8_t* data, uint32_t size) override;
  uint16_t Close(int handle) override;
  FileIdentity IdentityOf(int handle) override;
  bool FindIdentity(std::string_view dos_name, FileIdentity* identity) override;
  bool FindCopyIdentity(std::string_view dos_name, FileIdentity* identity) override;
  std::string_view PathOfLastOpen() override { return last_opened_.View(); }
  Resolution LastResolution() override { return Resolution{resolved_.View(), resolved_ambiguous_}; }

  char CurrentDrive() override { return 'C'; }
  bool CurrentDirectory(uint8_t drive, char* dir, uint8_t* length) override;
  bool CountryUpcase(uint8_t c, uint8_t* image) override;
  void UseUpcaseTable(const uint8_t (&images)[38]) override;

  Heap& heap() override { return heap_; }

  uint16_t WriteConsole(const char* data, size_t size) override;
  bool ConsoleIsTerminal() override;
  bool TerminalErases() override;
  bool ConsoleFile(FileIdentity* identity) override;
  uint16_t WriteError(const char* data, size_t size) override;
  bool ErrorIsTerminal() override;
  [[noreturn]] void Exit(uint8_t code) override;

  // Takes the process's current directory as the start directory from now on, as if the host had
  // been made there (see LinuxSystem::EnterStartDirectory). Answers 0 or the errno value of a
  // directory that cannot be opened. REQUIRES: no file is open.
  int Restart();
  // From now on the copies are written below dir_fd (a directory, which the host then owns)
  // instead of the start directory: a copy C:\D1\D2\BASE.NEW goes to D1\D2 as a read finds it
  // in the start directory (d1/d2, as spelt on disk), then d1/d2 below dir_fd, each found there
  // by the name rules, never through a link, or made with that spelling; then BASE.NEW by the
  // rules of a create. Its path (PathOfLastOpen) leads from dir_fd. REQUIRES: no file is open.
  void WriteCopiesInto(int dir_fd, bool listable);

 private:
  struct Place;
  // What a name is resolved for: a read (which may pass through a linked directory), the check of
  // a copy that is about to be created, or its creation (which never passes through a link).
  enum class Purpose { kRead, kCheck, kCreate };
  // How a name is resolved: what for, whether the directories opened on the way may be kept, and
  // whether the listings on the way are read again first (see DirectoryCache::Find).
  struct Look {
    Purpose purpose;
    bool keep;
    bool fresh;
  };

  explicit LinuxHost(Dir start);

  // Each of these is one try.
  uint16_t TryOpenRead(std::string_view dos_name, const Look& look, int* handle);
  uint16_t TryCreate(std::string_view dos_name, int like_handle, Look look, int* handle);
  uint16_t TryFindIdentity(std::string_view dos_name, const Look& look, FileIdentity* identity);
  // Runs a try (given `keep`); when it finds no descriptor free, gives the kept directories back
  // and tries once more without keeping any, so that descriptors kept for speed never make an
  // open fail.
  template <typename Try>
  uint16_t WithDescriptorsToSpare(Try attempt);
  // Runs a try (given `keep` and `fresh`) with descriptors to spare; when it finds no such file
  // or directory, once more with fresh listings.
  template <typename Try>
  uint16_t LookingAgainWhenNotFound(Try attempt);

  // Finds the directory that holds the last component of dos_name, and what that matches.
  uint16_t Resolve(std::string_view dos_name, const Look& look, Place* place);
  uint16_t StepInto(std::string_view component, const Look& look, bool through_links, bool make,
                    Place* place);
  uint16_t WalkDirectories(const DosComponents& parts, const Look& look, Place* place);
  uint16_t WalkCopyDirectories(const Look& look, Place* place);
  int MakeDirectory(const Dir& dir, std::string_view name, Entry* entry);
  // Keeps what an open or create made of its name (see LastResolution).
  void NoteResolution(const Place& place);
  // Checks and keeps a file just opened (fd, or -1 with errno set) at place, whose entry takes
  // the file's inode; answers 0 or a DOS error.
  uint16_t TakeOpenedFile(int fd, Place& place, int* handle);
  // Makes room for a copy where place names an existing file (see linux_host.cc).
  uint16_t TruncateOrRemove(const Place& place, int* fd, bool* gone);
  // The permission bits that a copy of the open file `handle` is created with.
  unsigned CopyModeOf(int handle);

  Heap heap_;  // first, so that the arena is had before the directories' storage
  DirectoryCache directories_;
  DiskPath last_opened_;  // see PathOfLastOpen
  DiskPath resolved_;     // see LastResolution
  bool resolved_ambiguous_ = false;
  bool copies_elsewhere_ = false;  // see WriteCopiesInto
  uid_t user_;                     // the user the run's rights are those of (its effective user)
  // What was learnt of each open file when it was opened, by handle (when it is small enough).
  struct OpenFile {
    bool known = false;
    FileIdentity identity;
    unsigned mode = 0;
  };
  static constexpr int kKnownHandles = 256;
  OpenFile open_files_[kKnownHandles];
  // What was learnt of the open file `handle`; null when nothing is known of it.
  OpenFile* KnownFile(int handle) {
    if (handle < 0 || handle >= kKnownHandles || !open_files_[handle].known) return nullptr;
    return &open_files_[handle];
  }
};

}  // namespace foliweld
