// The directories that the Linux host has reached, kept for the run: a descriptor for each, and
// its listing, so that a help tree, whose every file is reached three times (read, check, create)
// through the same directories, reads each directory once.
//
// A kept listing is honest because the run itself is the only one that adds to a directory (it
// adds copies, and notes each name it creates), and it is trusted only while the directory's
// modification time stands as it was when the listing was read. File times come from a coarse
// clock: a change made in the same clock tick as the one before it leaves the time as it was, so a
// listing read in the tick of the directory's last change is used once and read again later.
//
// All storage is taken when the cache is made: a fixed number of directories and a fixed pool for
// their listings. A directory that finds no room is not kept (its descriptor is the caller's, and
// each look into it reads it again), and neither is a listing that does not fit.
//
// Error convention: operations answer 0 or an errno value.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/dos_name.h"

namespace foliweld {

// What a name component matched in a directory.
struct Entry {
  static constexpr size_t kMaxName = 255;
  char name[kMaxName + 1] = {};  // NUL-terminated
  size_t length = 0;
  uint8_t type = 0;    // DT_REG, DT_DIR, DT_LNK, ... or DT_UNKNOWN
  uint64_t inode = 0;  // as the directory names it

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

class DirectoryCache {
 public:
  // Takes root_fd (the start directory, or -1), whose entries can be read when root_listable.
  DirectoryCache(int root_fd, bool root_listable);
  ~DirectoryCache();
  DirectoryCache(const DirectoryCache&) = delete;
  DirectoryCache& operator=(const DirectoryCache&) = delete;

  Dir Root() const { return root_; }
  // Forgets every directory kept, the start directory's descriptor included (it is closed), and
  // takes root_fd as the start directory, as the constructor does.
  void Restart(int root_fd, bool root_listable);
  void UseNationalImages(const uint8_t (&images)[38]) { fold_.UseNationalImages(images); }

  // The entry of dir that name reaches (see MatchChooser). ENOENT when none does; EACCES when
  // none has the same bytes and the directory may not be read, so that a case variant could exist
  // unseen. A kept listing is used once its directory's time is checked, unless time_checked says
  // that the caller has just had it checked: the Linux host says so for the check of a copy and
  // its creation, which look in the directory where the open of their source has just looked
  // (see LastWalk in linux_host.h).
  int Find(const Dir& dir, std::string_view name, Entry* entry, bool time_checked = false);
  // The subdirectory that entry (found in dir) names, kept when keep allows and there is room.
  // A link to a directory is followed only when through_links, and never kept. ENOTDIR when the
  // entry is no directory.
  int Enter(const Dir& dir, const Entry& entry, bool through_links, bool keep, Dir* next);
  // The run has created the file entry in dir: its kept listing gains it.
  void NoteCreated(const Dir& dir, const Entry& entry);
  // dir has changed in a way its listing does not show (the run removed a name, or found one
  // that the listing lacks): the listing is read again when next needed.
  void NoteChanged(const Dir& dir);
  // Closes every kept descriptor but the start directory's, and forgets every listing: for an
  // open that found no descriptor free. False when there was nothing to give back.
  bool ReleaseKept();

  // The kept directory in slot. REQUIRES: generation() has not changed since it was had.
  Dir Kept(int slot) const;
  // Changes whenever a kept directory is given up, so that its slot may name another.
  uint64_t generation() const { return generation_; }

 private:
  struct Slot;
  struct Record;

  static Slot* TakeSlots();

  bool ListingStands(Slot& slot);
  int ReadListing(Slot& slot);
  int Append(Slot& slot, std::string_view name, uint8_t type, uint64_t inode);
  void ForgetListing(Slot& slot);
  int MatchListing(const Slot& slot, std::string_view name, Entry* entry) const;
  int FindDirectly(const Dir& dir, std::string_view name, Entry* entry);
  template <class Visit>
  int ForEachEntry(int fd, Visit visit);
  int KeptChild(int parent, const Entry& entry);
  int NewSlot(int parent, const Entry& entry, int fd, bool listable);
  void ForgetDirectory(int slot);
  Record* RecordAt(uint32_t at) const { return reinterpret_cast<Record*>(pool_.get() + at); }

  NameFold fold_;
  Dir root_;
  struct Release {
    void operator()(void* storage) const;
  };
  std::unique_ptr<Slot[], Release> slots_;
  std::unique_ptr<uint8_t[], Release> pool_;
  size_t pool_used_ = 0;
  int last_appender_ = -1;  // the slot whose record ends the pool, when one does
  uint64_t generation_ = 0;
  alignas(8) char buffer_[8192];  // getdents64 reads into it
};

}  // namespace foliweld
