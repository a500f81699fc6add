// The directories that the Linux host has reached, kept for the run: a descriptor for each, and
// its listing, so that a help tree, whose every file is reached three times (read, check, create)
// through the same directories, reads each directory once, whatever its size.
//
// A kept listing stands for its directory for the rest of the run: the run's own creates and
// removals are applied to it, and nothing checks it again at each look. Where another process may
// have changed a directory since, the caller asks for a fresh look (see Find). The one exception
// is a listing read in the clock tick of its directory's last change: a change later in that tick
// would leave the directory's time as it was, so such a listing is read once more when its next
// look comes after that tick, and then stands.
//
// Every directory reached can be kept, and every listing whole: the storage (malloc and realloc,
// outside the program's heap) grows as they come. Where it is refused, a directory is not kept
// (its descriptor is the caller's) or its listing is not (each look reads the directory again).
//
// Error convention: operations answer 0 or an errno value.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/dos_name.h"
#include "host/linux/dir_listing.h"

namespace foliweld {

// What a name component matched in a directory.
struct Entry {
  char name[kMaxEntryName + 1] = {};  // NUL-terminated
  size_t length = 0;
  uint8_t type = 0;        // DT_REG, DT_DIR, DT_LNK, ... or DT_UNKNOWN
  uint64_t inode = 0;      // as the directory names it
  int kept = -1;           // the slot of the kept directory it names, when its listing knows one
  bool ambiguous = false;  // reached only by folding, among two or more entries that fold alike

  std::string_view View() const { return std::string_view(name, length); }
  void SetName(std::string_view given);
};

// A directory on the way through a name: kept (slot >= 0, the cache owns fd) or the caller's own
// (owned: the caller closes fd).
struct Dir {
  int fd = -1;
  int slot = -1;
  bool owned = false;
  bool listable = false;  // fd can be read for the directory's entries
};

// Opens the directory `name` in `at` (flags added to the open's) for reading its entries, or,
// where that is denied, for looking up names in it only; *out is the caller's own. Answers 0 or
// an errno value.
int OpenDirectory(int at, const char* name, int flags, Dir* out);

class DirectoryCache {
 public:
  // The coarse clock by which the file system stamps directories' times.
  using Clock = timespec (*)();

  // Takes root_fd (the start directory, or -1), whose entries can be read when root_listable.
  DirectoryCache(int root_fd, bool root_listable);
  ~DirectoryCache();
  DirectoryCache(const DirectoryCache&) = delete;
  DirectoryCache& operator=(const DirectoryCache&) = delete;

  Dir Root() const { return root_; }
  // Forgets every directory kept, the start directory's descriptor and the copies' directory
  // included (they are closed), and takes root_fd as the start directory, as the constructor does.
  void Restart(int root_fd, bool root_listable);
  // Takes fd, the directory that the copies are written into when it is not the start directory,
  // as a root of its own: its subdirectories and their listings are kept as the start
  // directory's are, and never given up. The cache owns fd.
  void TakeCopyRoot(int fd, bool listable);
  // The copies' directory; fd -1 when none was taken.
  Dir CopyRoot() const { return copy_root_; }
  // Names fold through these images from now on; the kept listings are indexed anew.
  void UseNationalImages(const uint8_t (&images)[38]);
  // Reads the time from clock instead of the system's coarse clock (for tests).
  void UseClock(Clock clock) { clock_ = clock; }

  // The entry of dir that name reaches (see MatchChooser). ENOENT when none does; EACCES when
  // none has the same bytes and the directory may not be read, so that a case variant could exist
  // unseen. A kept listing answers as it stands; `fresh` reads the directory again first, for a
  // look that must see what another process may have changed since it was read.
  int Find(const Dir& dir, std::string_view name, Entry* entry, bool fresh = false);
  // The subdirectory that entry (found in dir) names, kept when keep allows. A link to a
  // directory is followed only when through_links, and never kept. ENOTDIR when the entry is no
  // directory.
  int Enter(const Dir& dir, const Entry& entry, bool through_links, bool keep, Dir* next);
  // The run has created the entry (a file or a directory, by its type; its inode as the new entry
  // tells it) in dir: its kept listing gains it.
  void NoteCreated(const Dir& dir, const Entry& entry);
  // The run has removed the entry named `name` from dir: its kept listing loses it.
  void NoteRemoved(const Dir& dir, std::string_view name);
  // Closes every kept descriptor but those of the start directory and the copies' directory, and
  // forgets their listings: for an open that found no descriptor free. False when there was
  // nothing to give back.
  bool ReleaseKept();

 private:
  struct Slot;

  Dir KeepRoot(int fd, bool listable);
  void ForgetRoot(Dir& root);
  bool ClockHasPassed(const Slot& slot) const;
  int ReadListing(Slot& slot);
  void ForgetListing(Slot& slot);
  void MarkKeptChildren(Slot& slot);
  int MatchListing(const Slot& slot, std::string_view name, Entry* entry) const;
  int FindDirectly(const Dir& dir, std::string_view name, Entry* entry);
  template <class Visit>
  int ForEachEntry(int fd, Visit visit);
  int KeptChild(int parent, const Entry& entry);
  int NewSlot(int parent, const Entry& entry, int fd, bool listable);
  int TakeFreeSlot();
  void ForgetDirectory(int slot);
  void FreeSlot(int slot);
  void Unlink(int slot);
  Slot& At(int slot) const { return *slots_[slot]; }
  // The kept directory in slot.
  Dir Kept(int slot) const;

  NameFold fold_;
  Clock clock_;
  Dir root_;
  Dir copy_root_;
  Slot** slots_ = nullptr;        // each made when first needed
  int slot_count_ = 0;            // slots made
  int slot_room_ = 0;             // room in slots_
  int free_slot_ = -1;            // the first of the slots not in use, chained by their next_free
  alignas(8) char buffer_[8192];  // getdents64 reads into it
};

}  // namespace foliweld
