#include "host/directory_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace foliweld {

// Room for the directories of a large help tree, and for listings of some thousands of names.
static constexpr int kSlots = 128;
static constexpr size_t kPoolBytes = size_t{256} * 1024;
static constexpr uint32_t kPoolStart = 8;  // so that no record lies at 0, which ends a list

void Entry::SetName(std::string_view given) {
  length = given.size() < kMaxName ? given.size() : kMaxName;
  std::memcpy(name, given.data(), length);
  name[length] = '\0';
  type = DT_UNKNOWN;
  inode = 0;
}

// One name of a kept listing, in the pool; its bytes follow it.
struct DirectoryCache::Record {
  uint32_t next;  // the pool offset of the next record of the listing; 0 ends it
  uint8_t type;
  uint8_t length;
  uint64_t inode;

  std::string_view Name() const {
    return std::string_view(reinterpret_cast<const char*>(this + 1), length);
  }
};

struct DirectoryCache::Slot {
  bool in_use = false;
  int fd = -1;
  int parent = -1;  // the slot of the directory that holds it; -1 for the start directory
  Entry entry;      // its name and inode in that directory
  bool listable = false;
  bool read_before = false;  // fd is no longer at the first entry
  // The kept listing: records first..last in the pool, read when the directory's modification
  // time was mtime. Trusted while that time stands; contiguous while its records lie together
  // from begin to the end of the pool, so that forgetting it gives their room back.
  bool listed = false;
  bool trusted = false;
  bool contiguous = false;
  timespec mtime = {};
  uint32_t first = 0;
  uint32_t last = 0;
  size_t begin = 0;
};

// The storage comes from malloc, which answers a refusal with null (operator new, even its
// nothrow form, can end the process when memory is short). Without it nothing is kept.
void DirectoryCache::Release::operator()(void* storage) const { std::free(storage); }

DirectoryCache::Slot* DirectoryCache::TakeSlots() {
  void* storage = std::malloc(kSlots * sizeof(Slot));
  if (storage == nullptr) return nullptr;
  Slot* slots = static_cast<Slot*>(storage);
  for (int i = 0; i < kSlots; ++i) new (&slots[i]) Slot();
  return slots;
}

DirectoryCache::DirectoryCache(int root_fd, bool root_listable)
    : root_{root_fd, -1, false, root_listable},
      slots_(TakeSlots()),
      pool_(static_cast<uint8_t*>(std::malloc(kPoolBytes))),
      pool_used_(kPoolStart) {
  if (slots_ == nullptr || root_fd < 0) return;
  Slot& root = slots_[0];
  root.in_use = true;
  root.fd = root_fd;
  root.listable = root_listable;
  root_.slot = 0;
}

void DirectoryCache::Restart(int root_fd, bool root_listable) {
  ReleaseKept();
  if (root_.fd >= 0) close(root_.fd);
  root_ = Dir{root_fd, -1, false, root_listable};
  if (slots_ == nullptr) return;
  Slot& root = slots_[0];
  root = Slot();
  if (root_fd < 0) return;
  root.in_use = true;
  root.fd = root_fd;
  root.listable = root_listable;
  root_.slot = 0;
}

DirectoryCache::~DirectoryCache() {
  if (slots_ == nullptr) {
    if (root_.fd >= 0) close(root_.fd);
    return;
  }
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[i].in_use) close(slots_[i].fd);
  }
}

static uint8_t TypeOf(mode_t mode) { return static_cast<uint8_t>(IFTODT(mode)); }

static bool IsDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

// Reads the entries of the directory open on `fd` from where its position stands, handing each
// but "." and ".." to `visit`; stops at the first error `visit` gives and returns it, or errno
// when reading fails, or 0.
template <class Visit>
int DirectoryCache::ForEachEntry(int fd, Visit visit) {
  ssize_t n;
  while ((n = getdents64(fd, buffer_, sizeof buffer_)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const dirent64* item = reinterpret_cast<const dirent64*>(buffer_ + at);
      at += item->d_reclen;
      const std::string_view name(item->d_name);
      if (IsDotOrDotDot(name)) continue;
      if (int error = visit(name, *item)) return error;
    }
  }
  return n < 0 ? errno : 0;
}

// A listing read at `start` (the coarse clock) of a directory last changed at `changed` shows
// every later change in a new modification time, unless the change falls in the clock tick of
// `changed`. A time of whole seconds may come from a file system that keeps no finer times.
static bool TrustedLater(const timespec& changed, const timespec& start) {
  if (changed.tv_nsec == 0) return changed.tv_sec + 2 <= start.tv_sec;
  return changed.tv_sec < start.tv_sec ||
         (changed.tv_sec == start.tv_sec && changed.tv_nsec < start.tv_nsec);
}

static bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int DirectoryCache::Find(const Dir& dir, std::string_view name, Entry* entry, bool time_checked) {
  if (name.size() > Entry::kMaxName) return ENAMETOOLONG;
  if (dir.slot >= 0) {
    Slot& slot = slots_[dir.slot];
    if (slot.listed && !time_checked && !ListingStands(slot)) ForgetListing(slot);
    if (!slot.listed && slot.listable && ReadListing(slot) != 0) ForgetListing(slot);
    if (slot.listed) {
      int found = MatchListing(slot, name, entry);
      if (!slot.trusted) ForgetListing(slot);  // good for this look only
      return found;
    }
  }
  return FindDirectly(dir, name, entry);
}

bool DirectoryCache::ListingStands(Slot& slot) {
  struct stat info;
  return slot.trusted && fstat(slot.fd, &info) == 0 && SameTime(info.st_mtim, slot.mtime);
}

// Reads the whole directory into the pool. The time is taken before the entries are read, so
// that a change made while they are read shows as a new time.
int DirectoryCache::ReadListing(Slot& slot) {
  timespec start;
  clock_gettime(CLOCK_REALTIME_COARSE, &start);
  struct stat info;
  if (fstat(slot.fd, &info) != 0) return errno;
  if (slot.read_before && lseek(slot.fd, 0, SEEK_SET) != 0) return errno;
  slot.read_before = true;
  slot.listed = true;
  slot.contiguous = true;
  slot.begin = pool_used_;
  slot.first = slot.last = 0;
  const int error = ForEachEntry(slot.fd, [&](std::string_view name, const dirent64& item) {
    return Append(slot, name, item.d_type, item.d_ino);
  });
  if (error != 0) return error;
  slot.mtime = info.st_mtim;
  slot.trusted = TrustedLater(info.st_mtim, start);
  return 0;
}

int DirectoryCache::Append(Slot& slot, std::string_view name, uint8_t type, uint64_t inode) {
  const size_t need = (sizeof(Record) + name.size() + 7) & ~size_t{7};
  if (pool_ == nullptr || name.size() > Entry::kMaxName || kPoolBytes - pool_used_ < need) {
    return ENOSPC;
  }
  const int index = static_cast<int>(&slot - slots_.get());
  if (slot.last != 0 && last_appender_ != index) slot.contiguous = false;
  last_appender_ = index;
  const uint32_t at = static_cast<uint32_t>(pool_used_);
  new (pool_.get() + at) Record{0, type, static_cast<uint8_t>(name.size()), inode};
  std::memcpy(pool_.get() + at + sizeof(Record), name.data(), name.size());
  pool_used_ += need;
  if (slot.last == 0) {
    slot.first = at;
  } else {
    RecordAt(slot.last)->next = at;
  }
  slot.last = at;
  return 0;
}

void DirectoryCache::ForgetListing(Slot& slot) {
  if (!slot.listed) return;
  const int index = static_cast<int>(&slot - slots_.get());
  if (slot.contiguous && last_appender_ == index) {
    pool_used_ = slot.begin;
    last_appender_ = -1;
  }
  slot.listed = false;
  slot.trusted = false;
  slot.first = slot.last = 0;
}

int DirectoryCache::MatchListing(const Slot& slot, std::string_view name, Entry* entry) const {
  const MatchChooser chooser(fold_, name);
  const Record* best = nullptr;
  std::string_view chosen;
  for (uint32_t at = slot.first; at != 0 && !chooser.Final(chosen);) {
    const Record* record = RecordAt(at);
    at = record->next;
    if (chooser.Prefers(record->Name(), chosen)) {
      best = record;
      chosen = record->Name();
    }
  }
  if (best == nullptr) return ENOENT;
  entry->SetName(best->Name());
  entry->type = best->type;
  entry->inode = best->inode;
  return 0;
}

// Without a kept listing: the name with the same bytes is looked up directly, which needs no
// right to read the directory; only then are its entries read, one buffer at a time.
int DirectoryCache::FindDirectly(const Dir& dir, std::string_view name, Entry* entry) {
  entry->SetName(name);
  struct stat info;
  if (fstatat(dir.fd, entry->name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    entry->type = TypeOf(info.st_mode);
    entry->inode = info.st_ino;
    return 0;
  }
  if (errno != ENOENT) return errno;
  if (!dir.listable) return EACCES;
  if (!dir.owned && lseek(dir.fd, 0, SEEK_SET) != 0) return errno;
  if (dir.slot >= 0) slots_[dir.slot].read_before = true;
  // The entry holds the name chosen so far, empty while there is none: the names read go when
  // the next buffer of them is read.
  const MatchChooser chooser(fold_, name);
  entry->SetName("");
  const int error = ForEachEntry(dir.fd, [&](std::string_view candidate, const dirent64& item) {
    if (chooser.Prefers(candidate, entry->View())) {
      entry->SetName(candidate);
      entry->type = item.d_type;
      entry->inode = item.d_ino;
    }
    return 0;
  });
  if (error != 0) return error;
  return entry->length != 0 ? 0 : ENOENT;
}

// Opens a directory for reading its entries, or, where that is denied, for looking up names in
// it only.
static int OpenDirectory(int at, const char* name, int flags, Dir* out) {
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  bool listable = fd >= 0;
  if (fd < 0 && errno == EACCES) fd = openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
  if (fd < 0) return errno;
  *out = Dir{fd, -1, true, listable};
  return 0;
}

int DirectoryCache::Enter(const Dir& dir, const Entry& entry, bool through_links, bool keep,
                          Dir* next) {
  uint8_t type = entry.type;
  if (type == DT_UNKNOWN) {
    struct stat info;
    if (fstatat(dir.fd, entry.name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    type = TypeOf(info.st_mode);
  }
  if (type == DT_LNK) {
    // A copy is never written through a symbolic link, so that it cannot land outside C:\. A
    // read may pass through one; such a directory is not kept, so that what is kept serves both.
    if (!through_links) return ENOTDIR;
    return OpenDirectory(dir.fd, entry.name, 0, next);
  }
  if (type != DT_DIR) return ENOTDIR;
  if (dir.slot >= 0) {
    int kept = KeptChild(dir.slot, entry);
    if (kept >= 0) {
      *next = Kept(kept);
      return 0;
    }
  }
  Dir opened;
  if (int error = OpenDirectory(dir.fd, entry.name, O_NOFOLLOW, &opened)) return error;
  int slot = keep && dir.slot >= 0 ? NewSlot(dir.slot, entry, opened.fd, opened.listable) : -1;
  if (slot >= 0) opened = Kept(slot);
  *next = opened;
  return 0;
}

// The kept subdirectory of parent that entry names. One whose entry now names another inode was
// replaced behind the run's back: it is forgotten with everything kept below it.
int DirectoryCache::KeptChild(int parent, const Entry& entry) {
  for (int i = 1; i < kSlots; ++i) {
    Slot& slot = slots_[i];
    if (!slot.in_use || slot.parent != parent || slot.entry.View() != entry.View()) continue;
    if (slot.entry.inode == entry.inode) return i;
    ForgetDirectory(i);
    return -1;
  }
  return -1;
}

int DirectoryCache::NewSlot(int parent, const Entry& entry, int fd, bool listable) {
  for (int i = 1; i < kSlots; ++i) {
    Slot& slot = slots_[i];
    if (slot.in_use) continue;
    slot = Slot();
    slot.in_use = true;
    slot.fd = fd;
    slot.parent = parent;
    slot.entry = entry;
    slot.listable = listable;
    return i;
  }
  return -1;
}

Dir DirectoryCache::Kept(int slot) const {
  return Dir{slots_[slot].fd, slot, false, slots_[slot].listable};
}

void DirectoryCache::ForgetDirectory(int index) {
  ++generation_;
  for (int i = 1; i < kSlots; ++i) {
    if (slots_[i].in_use && slots_[i].parent == index) ForgetDirectory(i);
  }
  Slot& slot = slots_[index];
  ForgetListing(slot);
  close(slot.fd);
  slot.in_use = false;
}

void DirectoryCache::NoteCreated(const Dir& dir, const Entry& entry) {
  if (dir.slot < 0) return;
  Slot& slot = slots_[dir.slot];
  if (!slot.listed) return;
  // The directory's time now tells of this create; a time of whole seconds would hide another
  // change in the same second, so such a listing is read again.
  struct stat info;
  if (Append(slot, entry.View(), DT_REG, entry.inode) != 0 || fstat(slot.fd, &info) != 0 ||
      info.st_mtim.tv_nsec == 0) {
    ForgetListing(slot);
    return;
  }
  slot.mtime = info.st_mtim;
}

void DirectoryCache::NoteChanged(const Dir& dir) {
  if (dir.slot >= 0) ForgetListing(slots_[dir.slot]);
}

bool DirectoryCache::ReleaseKept() {
  if (slots_ == nullptr) return false;
  ++generation_;
  bool released = false;
  for (int i = 1; i < kSlots; ++i) {
    Slot& slot = slots_[i];
    if (!slot.in_use) continue;
    close(slot.fd);
    slot.in_use = false;
    released = true;
  }
  ForgetListing(slots_[0]);
  pool_used_ = kPoolStart;
  last_appender_ = -1;
  return released;
}

}  // namespace foliweld
