#include "host/linux/directory_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace foliweld {

void Entry::SetName(std::string_view given) {
  length = given.size() < kMaxEntryName ? given.size() : kMaxEntryName;
  std::memcpy(name, given.data(), length);
  name[length] = '\0';
  type = DT_UNKNOWN;
  inode = 0;
  kept = -1;
  ambiguous = false;
}

struct DirectoryCache::Slot {
  bool in_use = false;
  int fd = -1;
  int parent = -1;       // the slot of the directory that holds it; -1 for a root
  int first_child = -1;  // the kept directories it holds, chained by their next_sibling
  int next_sibling = -1;
  int next_free = -1;  // while not in use: the next free slot
  Entry entry;         // its name and inode in its parent
  bool listable = false;
  bool root = false;         // the start directory, or the copies' directory: never given up
  bool read_before = false;  // fd is no longer at the first entry
  bool listed = false;       // listing holds the directory's names
  bool unkept = false;       // storage for its listing was refused: each look reads the directory
  bool read_once = false;    // a listing of it has been read
  bool provisional = false;  // read in the clock tick of the directory's last change, at `changed`
  timespec changed = {};
  DirListing listing;

  // Back to a slot not in use; the listing's storage is given back.
  void Reset() {
    listing.Release();
    const int free_next = next_free;
    in_use = false;
    fd = parent = first_child = next_sibling = -1;
    next_free = free_next;
    entry = Entry();
    listable = root = read_before = listed = unkept = read_once = provisional = false;
    changed = {};
  }
};

static timespec CoarseNow() {
  timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

DirectoryCache::DirectoryCache(int root_fd, bool root_listable) : clock_(CoarseNow) {
  root_ = KeepRoot(root_fd, root_listable);
}

void DirectoryCache::Restart(int root_fd, bool root_listable) {
  ReleaseKept();
  ForgetRoot(copy_root_);
  ForgetRoot(root_);
  root_ = KeepRoot(root_fd, root_listable);
}

void DirectoryCache::TakeCopyRoot(int fd, bool listable) {
  ForgetRoot(copy_root_);
  copy_root_ = KeepRoot(fd, listable);
}

// A root gets a slot of its own, which is never given up; where storage is refused it has none,
// and each look reads the directory again.
Dir DirectoryCache::KeepRoot(int fd, bool listable) {
  Dir root{fd, -1, false, listable};
  const int slot = fd >= 0 ? TakeFreeSlot() : -1;
  if (slot < 0) return root;
  Slot& kept = At(slot);
  kept.in_use = true;
  kept.root = true;
  kept.fd = fd;
  kept.listable = listable;
  root.slot = slot;
  return root;
}

void DirectoryCache::ForgetRoot(Dir& root) {
  if (root.fd >= 0) close(root.fd);
  if (root.slot >= 0) FreeSlot(root.slot);
  root = Dir{};
}

DirectoryCache::~DirectoryCache() {
  if (root_.slot < 0 && root_.fd >= 0) close(root_.fd);
  if (copy_root_.slot < 0 && copy_root_.fd >= 0) close(copy_root_.fd);
  for (int i = 0; i < slot_count_; ++i) {
    if (At(i).in_use) close(At(i).fd);
    slots_[i]->~Slot();
    std::free(slots_[i]);
  }
  std::free(slots_);
}

void DirectoryCache::UseNationalImages(const uint8_t (&images)[38]) {
  fold_.UseNationalImages(images);
  for (int i = 0; i < slot_count_; ++i) {
    if (At(i).in_use && At(i).listed) At(i).listing.Reindex(fold_);
  }
}

// A slot not in use (the first one made is the start directory's, 0), made where none is free.
// The storage comes from malloc, which answers a refusal with null (operator new, even its
// nothrow form, can end the process when memory is short); -1 then.
int DirectoryCache::TakeFreeSlot() {
  if (free_slot_ >= 0) {
    const int slot = free_slot_;
    free_slot_ = At(slot).next_free;
    At(slot).next_free = -1;
    return slot;
  }
  if (slot_count_ == slot_room_) {
    const int room = slot_room_ == 0 ? 16 : slot_room_ * 2;
    const size_t bytes = room * sizeof(Slot*);  // NOLINT(bugprone-sizeof-expression): pointers
    void* grown = std::realloc(static_cast<void*>(slots_), bytes);
    if (grown == nullptr) return -1;
    slots_ = static_cast<Slot**>(grown);
    slot_room_ = room;
  }
  void* storage = std::malloc(sizeof(Slot));
  if (storage == nullptr) return -1;
  slots_[slot_count_] = new (storage) Slot();
  return slot_count_++;
}

void DirectoryCache::FreeSlot(int slot) {
  At(slot).Reset();
  At(slot).next_free = free_slot_;
  free_slot_ = slot;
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
// `changed`. A time of whole seconds may come from a file system that keeps times of two seconds.
static bool TrustedLater(const timespec& changed, const timespec& start) {
  if (changed.tv_nsec == 0) return changed.tv_sec + 2 <= start.tv_sec;
  return changed.tv_sec < start.tv_sec ||
         (changed.tv_sec == start.tv_sec && changed.tv_nsec < start.tv_nsec);
}

bool DirectoryCache::ClockHasPassed(const Slot& slot) const {
  return TrustedLater(slot.changed, clock_());
}

int DirectoryCache::Find(const Dir& dir, std::string_view name, Entry* entry, bool fresh) {
  if (name.size() > kMaxEntryName) return ENAMETOOLONG;
  if (dir.slot >= 0) {
    Slot& slot = At(dir.slot);
    if (slot.listed && (fresh || (slot.provisional && ClockHasPassed(slot)))) ForgetListing(slot);
    if (!slot.listed && slot.listable && !slot.unkept && ReadListing(slot) != 0) {
      ForgetListing(slot);
    }
    if (slot.listed) return MatchListing(slot, name, entry);
  }
  return FindDirectly(dir, name, entry);
}

// Reads the whole directory. The time is taken before the entries are read, so that a change made
// while they are read shows as a new time. Only the first listing of a directory can be
// provisional: each later one stands, so that the coarse clock costs one read at most.
int DirectoryCache::ReadListing(Slot& slot) {
  const timespec start = clock_();
  struct stat info;
  if (fstat(slot.fd, &info) != 0) return errno;
  if (slot.read_before && lseek(slot.fd, 0, SEEK_SET) != 0) return errno;
  slot.read_before = true;
  slot.listing.Clear();
  const int error = ForEachEntry(slot.fd, [&](std::string_view name, const dirent64& item) {
    return slot.listing.Add(fold_, name, item.d_type, item.d_ino) ? 0 : ENOMEM;
  });
  if (error != 0) {
    slot.listing.Release();
    slot.unkept = error == ENOMEM;
    return error;
  }
  slot.listed = true;
  slot.provisional = !slot.read_once && !TrustedLater(info.st_mtim, start);
  slot.read_once = true;
  slot.changed = info.st_mtim;
  MarkKeptChildren(slot);
  return 0;
}

// Notes in a new listing the kept directory that each of its names reaches. One whose name is
// gone, or names another inode, was removed or replaced behind the run's back: it is forgotten.
void DirectoryCache::MarkKeptChildren(Slot& slot) {
  for (int child = slot.first_child; child >= 0;) {
    const int next = At(child).next_sibling;
    const Entry& entry = At(child).entry;
    DirListing::Name* name = slot.listing.Exact(fold_, entry.View());
    if (name != nullptr && name->inode == entry.inode) {
      name->mark = child;
    } else {
      ForgetDirectory(child);
    }
    child = next;
  }
}

void DirectoryCache::ForgetListing(Slot& slot) {
  slot.listed = false;
  slot.provisional = false;
  slot.listing.Clear();
}

int DirectoryCache::MatchListing(const Slot& slot, std::string_view name, Entry* entry) const {
  bool ambiguous = false;
  const DirListing::Name* found = slot.listing.Match(fold_, name, &ambiguous);
  if (found == nullptr) return ENOENT;
  entry->SetName(found->Text());
  entry->type = found->type;
  entry->inode = found->inode;
  entry->kept = found->mark;
  entry->ambiguous = ambiguous;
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
  if (dir.slot >= 0) At(dir.slot).read_before = true;
  // The entry holds the name chosen so far, empty while there is none: the names read go when
  // the next buffer of them is read.
  const MatchChooser chooser(fold_, name);
  entry->SetName("");
  int folded = 0;
  const int error = ForEachEntry(dir.fd, [&](std::string_view candidate, const dirent64& item) {
    if (!chooser.Folds(candidate)) return 0;
    ++folded;
    if (chooser.PrefersFolded(candidate, entry->View())) {
      entry->SetName(candidate);
      entry->type = item.d_type;
      entry->inode = item.d_ino;
    }
    return 0;
  });
  if (error != 0) return error;
  entry->ambiguous = folded > 1;
  return entry->length != 0 ? 0 : ENOENT;
}

int OpenDirectory(int at, const char* name, int flags, Dir* out) {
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

// The kept subdirectory of parent that entry names: the one its listing notes, or, where the
// parent has no listing, the one of its kept subdirectories with that name. One whose entry now
// names another inode was replaced behind the run's back: it is forgotten with everything kept
// below it.
int DirectoryCache::KeptChild(int parent, const Entry& entry) {
  int found = -1;
  if (entry.kept >= 0) {
    const Slot& kept = At(entry.kept);
    if (kept.in_use && kept.parent == parent && kept.entry.View() == entry.View()) {
      found = entry.kept;
    }
  } else if (!At(parent).listed) {
    for (int child = At(parent).first_child; child >= 0; child = At(child).next_sibling) {
      if (At(child).entry.View() == entry.View()) {
        found = child;
        break;
      }
    }
  }
  if (found < 0) return -1;
  if (At(found).entry.inode == entry.inode) return found;
  ForgetDirectory(found);
  return -1;
}

int DirectoryCache::NewSlot(int parent, const Entry& entry, int fd, bool listable) {
  const int index = TakeFreeSlot();
  if (index < 0) return -1;
  Slot& slot = At(index);
  slot.in_use = true;
  slot.fd = fd;
  slot.parent = parent;
  slot.entry = entry;
  slot.listable = listable;
  slot.next_sibling = At(parent).first_child;
  At(parent).first_child = index;
  if (At(parent).listed) {
    DirListing::Name* name = At(parent).listing.Exact(fold_, entry.View());
    if (name != nullptr) name->mark = index;
  }
  return index;
}

Dir DirectoryCache::Kept(int slot) const {
  return Dir{At(slot).fd, slot, false, At(slot).listable};
}

// Takes slot out of its parent's chain of kept subdirectories and out of its parent's listing.
void DirectoryCache::Unlink(int slot) {
  Slot& parent = At(At(slot).parent);
  for (int* link = &parent.first_child; *link >= 0; link = &At(*link).next_sibling) {
    if (*link == slot) {
      *link = At(slot).next_sibling;
      break;
    }
  }
  if (parent.listed) {
    DirListing::Name* name = parent.listing.Exact(fold_, At(slot).entry.View());
    if (name != nullptr && name->mark == slot) name->mark = DirListing::kNoMark;
  }
}

void DirectoryCache::ForgetDirectory(int index) {
  while (At(index).first_child >= 0) ForgetDirectory(At(index).first_child);
  Unlink(index);
  close(At(index).fd);
  FreeSlot(index);
}

void DirectoryCache::NoteCreated(const Dir& dir, const Entry& entry) {
  if (dir.slot < 0) return;
  Slot& slot = At(dir.slot);
  if (!slot.listed) return;
  slot.listing.Remove(fold_, entry.View());  // in case another process had made it and gone
  if (!slot.listing.Add(fold_, entry.View(), entry.type, entry.inode)) ForgetListing(slot);
}

void DirectoryCache::NoteRemoved(const Dir& dir, std::string_view name) {
  if (dir.slot >= 0 && At(dir.slot).listed) At(dir.slot).listing.Remove(fold_, name);
}

bool DirectoryCache::ReleaseKept() {
  bool released = false;
  for (int i = 0; i < slot_count_; ++i) {
    Slot& slot = At(i);
    if (!slot.in_use) continue;
    if (slot.root) {  // its listing's notes of kept subdirectories are checked when used
      slot.first_child = -1;
      continue;
    }
    close(slot.fd);
    FreeSlot(i);
    released = true;
  }
  return released;
}

}  // namespace foliweld
