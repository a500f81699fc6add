#include "host/linux/linux_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/linux/dos_error.h"
#include "host/linux/write_all.h"

namespace foliweld {

static FileIdentity IdentityFrom(const struct stat& info) {
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// A standard stream that is closed gets a read-only /dev/null in its place, so that no file the
// run opens takes its number: writes to a closed standard output then fail as they should.
static void HoldStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDONLY);
  }
}

// The start directory: open for reading its entries where its rights allow that, and otherwise
// for looking up names in it, which needs the right to search it only.
static Dir OpenStartDirectory() {
  HoldStandardStreams();
  Dir start;
  OpenDirectory(AT_FDCWD, ".", 0, &start);
  start.owned = false;  // the directory cache's
  return start;
}

LinuxHost::LinuxHost() : LinuxHost(OpenStartDirectory()) {}

// A write to a pipe whose reader has gone, or past the file-size limit, fails with its error
// instead of ending the process with a signal.
LinuxHost::LinuxHost(Dir start) : directories_(start.fd, start.listable), user_(geteuid()) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

int LinuxHost::Restart() {
  const Dir start = OpenStartDirectory();
  if (start.fd < 0) return errno;
  directories_.Restart(start.fd, start.listable);
  return 0;
}

void LinuxHost::UseUpcaseTable(const uint8_t (&images)[38]) {
  directories_.UseNationalImages(images);
}

void DiskPath::Append(std::string_view part) {
  const size_t n = part.size() < kRoom - length ? part.size() : kRoom - length;
  part.copy(text + length, n);
  length += n;
}

// --- Names ------------------------------------------------------------------------------------

// The components of a DOS name below C:\, which is both the root and the current directory: a
// name with or without a leading separator starts there. Answers 0, ENODEV for a drive other
// than C:, or ENAMETOOLONG for too many components.
static int SplitComponents(std::string_view dos_name, DosComponents* parts) {
  const DosName name = ParseDosName(dos_name);
  if (name.drive != 0 && name.drive != 'C') return ENODEV;
  return parts->Add(name.path) ? 0 : ENAMETOOLONG;
}

// Where a name leads: the directory that holds its last component, and the entry that matches
// that component (its name as given when none does).
struct LinuxHost::Place {
  Dir dir;
  Entry entry;
  bool exists = false;
  bool is_root = false;    // the name is C:\ itself
  bool ambiguous = false;  // a component reached its entry only by folding, among several
  DiskPath way;            // the directories on the way, as spelt on disk

  // The path of the entry from the start directory (or the copies' directory), as spelt on disk.
  void PathOfEntry(DiskPath* path) const {
    *path = way;
    path->Append(entry.View());
  }

  void MoveTo(const Dir& next) {
    if (dir.owned) close(dir.fd);
    dir = next;
  }
  ~Place() {
    if (dir.owned) close(dir.fd);
  }
};

// Moves place into the directory that component names in it, found by the name rules (made with
// that spelling where it is missing and `make` allows), through a link only where `through_links`
// allows. Answers 0 or a DOS error.
uint16_t LinuxHost::StepInto(std::string_view component, const Look& look, bool through_links,
                             bool make, Place* place) {
  Entry entry;
  int error = directories_.Find(place->dir, component, &entry, look.fresh);
  if (error == ENOENT && make) {
    error = MakeDirectory(place->dir, component, &entry);
    if (error != 0) return DosErrorOf(error, Operation::kOpen);
  }
  Dir next;
  if (error == 0) error = directories_.Enter(place->dir, entry, through_links, look.keep, &next);
  if (error != 0) return DosErrorOf(error, Operation::kWalk);
  place->ambiguous = place->ambiguous || entry.ambiguous;
  place->MoveTo(next);
  place->way.Append(entry.View());
  place->way.Append("/");
  return 0;
}

// Walks from C:\ to the directory that holds the last of parts. Answers 0 or a DOS error.
uint16_t LinuxHost::WalkDirectories(const DosComponents& parts, const Look& look, Place* place) {
  for (size_t i = 0; i + 1 < parts.count(); ++i) {
    if (uint16_t error = StepInto(parts[i], look, look.purpose != Purpose::kCreate, false, place)) {
      return error;
    }
  }
  return 0;
}

// Walks the copies' directory down the way that place->way names, as spelt on disk: each
// directory is found by the name rules, never through a link, and made where it is missing when
// the walk is for a create. place->way becomes the way below the copies' directory (the same
// names where they were found by their own spelling). Answers 0 or a DOS error.
uint16_t LinuxHost::WalkCopyDirectories(const Look& look, Place* place) {
  const DiskPath from = place->way;
  place->MoveTo(directories_.CopyRoot());
  place->way = DiskPath();
  std::string_view rest = from.View();
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest.remove_prefix(slash + 1);
    if (uint16_t error =
            StepInto(component, look, false, look.purpose == Purpose::kCreate, place)) {
      return error;
    }
  }
  return 0;
}

// Makes the directory `name` in dir, as the rules of a create make a copy, and notes it in dir's
// listing; *entry is its entry. Answers 0 or an errno value.
int LinuxHost::MakeDirectory(const Dir& dir, std::string_view name, Entry* entry) {
  entry->SetName(name);
  if (mkdirat(dir.fd, entry->name, 0777) != 0) return errno;
  struct stat info;
  if (fstatat(dir.fd, entry->name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  entry->type = DT_DIR;
  entry->inode = info.st_ino;
  directories_.NoteCreated(dir, *entry);
  return 0;
}

uint16_t LinuxHost::Resolve(std::string_view dos_name, const Look& look, Place* place) {
  DosComponents parts;
  if (int error = SplitComponents(dos_name, &parts)) return DosErrorOf(error, Operation::kWalk);
  place->dir = directories_.Root();
  if (place->dir.fd < 0) return DosErrorOf(ENOENT, Operation::kWalk);
  if (parts.count() == 0) {
    place->entry.SetName(".");
    place->entry.type = DT_DIR;
    place->exists = place->is_root = true;
    return 0;
  }
  if (copies_elsewhere_ && look.purpose != Purpose::kRead) {
    // The copy's directory is the source's, as a read finds it, then the same below the copies'
    // directory.
    const Look read{Purpose::kRead, look.keep, look.fresh};
    if (uint16_t error = WalkDirectories(parts, read, place)) return error;
    if (uint16_t error = WalkCopyDirectories(look, place)) return error;
  } else if (uint16_t error = WalkDirectories(parts, look, place)) {
    return error;
  }
  const std::string_view last = parts[parts.count() - 1];
  int error = directories_.Find(place->dir, last, &place->entry, look.fresh);
  place->exists = error == 0;
  place->ambiguous = place->ambiguous || (place->exists && place->entry.ambiguous);
  if (error == ENOENT) place->entry.SetName(last);  // a new file gets the name as given
  return error == 0 || error == ENOENT ? 0 : DosErrorOf(error, Operation::kOpen);
}

template <typename Try>
uint16_t LinuxHost::WithDescriptorsToSpare(Try attempt) {
  uint16_t error = attempt(true);
  if (error == kErrTooManyOpenFiles && directories_.ReleaseKept()) error = attempt(false);
  return error;
}

// The kept listings stand for their directories (see directory_cache.h); a file or directory that
// one of them lacks, or names though it is gone, may be another process's change since the
// listing was read. So an open or create that finds no such file or directory is made once more,
// with the listings on its way read again, before it answers so: a cost only where the run is
// about to fail.
template <typename Try>
uint16_t LinuxHost::LookingAgainWhenNotFound(Try attempt) {
  uint16_t error = WithDescriptorsToSpare([&](bool keep) { return attempt(keep, false); });
  if (error == kErrFileNotFound || error == kErrPathNotFound) {
    error = WithDescriptorsToSpare([&](bool keep) { return attempt(keep, true); });
  }
  return error;
}

// --- Opening and creating files ---------------------------------------------------------------

// An opened file is the program's only when it is a regular file. It was opened without blocking
// (a FIFO put in place of a file would wait for a writer); on a regular file that flag changes
// nothing, so it stays.
uint16_t LinuxHost::TakeOpenedFile(int fd, Place& place, int* handle) {
  if (fd < 0) return DosErrorOf(errno, Operation::kOpen);
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return kErrAccessDenied;
  }
  if (fd < kKnownHandles)
    open_files_[fd] = OpenFile{true, IdentityFrom(info), info.st_mode & 0666u};
  place.entry.inode = info.st_ino;
  place.PathOfEntry(&last_opened_);
  *handle = fd;
  return 0;
}

void LinuxHost::NoteResolution(const Place& place) {
  place.PathOfEntry(&resolved_);
  resolved_ambiguous_ = place.ambiguous;
}

uint16_t LinuxHost::OpenRead(std::string_view dos_name, int* handle) {
  resolved_.length = 0;
  resolved_ambiguous_ = false;
  return LookingAgainWhenNotFound([&](bool keep, bool fresh) {
    return TryOpenRead(dos_name, Look{Purpose::kRead, keep, fresh}, handle);
  });
}

// The file's type is looked at first, through a link, so that a device or a FIFO is never opened
// (opening one can have effects of its own).
uint16_t LinuxHost::TryOpenRead(std::string_view dos_name, const Look& look, int* handle) {
  Place place;
  if (uint16_t error = Resolve(dos_name, look, &place)) return error;
  NoteResolution(place);
  if (!place.exists) return DosErrorOf(ENOENT, Operation::kOpen);
  if (place.entry.type != DT_REG) {
    struct stat info;
    if (fstatat(place.dir.fd, place.entry.name, &info, 0) != 0) {
      return DosErrorOf(errno, Operation::kOpen);
    }
    if (!S_ISREG(info.st_mode)) return kErrAccessDenied;
  }
  int fd = openat(place.dir.fd, place.entry.name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  return TakeOpenedFile(fd, place, handle);
}

uint16_t LinuxHost::Create(std::string_view dos_name, int like_handle, int* handle) {
  resolved_.length = 0;
  resolved_ambiguous_ = false;
  return LookingAgainWhenNotFound([&](bool keep, bool fresh) {
    return TryCreate(dos_name, like_handle, Look{Purpose::kCreate, keep, fresh}, handle);
  });
}

// Nothing but a regular file is written to: not through a link (so that no write lands outside
// C:\), not a directory, not a device. A name that appears between the look at the directory and
// the create (the create is exclusive), or that is gone when looked at, is looked for again, once,
// in a fresh listing.
uint16_t LinuxHost::TryCreate(std::string_view dos_name, int like_handle, Look look, int* handle) {
  for (int tries = 0;; ++tries) {
    Place place;
    if (uint16_t error = Resolve(dos_name, look, &place)) return error;
    NoteResolution(place);
    if (place.is_root) return DosErrorOf(EISDIR, Operation::kOpen);
    if (place.exists) {
      int fd = -1;
      bool gone = false;
      if (uint16_t error = TruncateOrRemove(place, &fd, &gone)) return error;
      if (gone && tries == 0) {
        look.fresh = true;
        continue;
      }
      if (fd >= 0) return TakeOpenedFile(fd, place, handle);
    }
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    const int fd = openat(place.dir.fd, place.entry.name, flags, CopyModeOf(like_handle));
    if (fd < 0 && errno == EEXIST && tries == 0) {
      look.fresh = true;
      continue;
    }
    const uint16_t error = TakeOpenedFile(fd, place, handle);
    place.entry.type = DT_REG;
    if (error == 0) directories_.NoteCreated(place.dir, place.entry);
    return error;
  }
}

// Whether `user` may write the regular file `name` in the directory open on dir_fd, whose status
// is info. One whose owner may not write it, as its mode says, counts as one that no user may
// write, root included (who may write any file). One of the user's own is written as its owner's
// bit says; another's as the system decides for the user, by its group's and others' bits and any
// access list.
static bool MayWrite(int dir_fd, const char* name, const struct stat& info, uid_t user) {
  if ((info.st_mode & S_IWUSR) == 0) return false;
  if (info.st_uid == user) return true;
  return faccessat(dir_fd, name, W_OK, AT_EACCESS) == 0;
}

// An existing regular file is truncated and keeps its mode. One that other names link to is
// removed, so that a new file in its place leaves them their content; so is one that the run's
// user may not write, so that the new file is the user's, made like its source, where its
// directory allows the removal. Answers 0 with *fd the truncated file, or with *fd -1 when the
// file was removed or is gone since its directory was read (*gone); otherwise a DOS error number:
// anything but a regular file in the copy's place is access denied.
uint16_t LinuxHost::TruncateOrRemove(const Place& place, int* fd, bool* gone) {
  struct stat info;
  if (fstatat(place.dir.fd, place.entry.name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    *gone = errno == ENOENT;
    return *gone ? 0 : DosErrorOf(errno, Operation::kOpen);
  }
  if (!S_ISREG(info.st_mode)) return kErrAccessDenied;
  const bool linked = info.st_nlink > 1;
  if (linked || !MayWrite(place.dir.fd, place.entry.name, info, user_)) {
    if (unlinkat(place.dir.fd, place.entry.name, 0) == 0) {
      directories_.NoteRemoved(place.dir, place.entry.View());
      return 0;
    }
    if (linked) return DosErrorOf(errno, Operation::kOpen);
  }
  *fd = openat(place.dir.fd, place.entry.name,
               O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (*fd >= 0) return 0;
  *gone = errno == ENOENT;
  return *gone ? 0 : DosErrorOf(errno, Operation::kOpen);
}

// A copy takes the read and write bits of its source and always its owner's; the umask is
// applied by the create.
unsigned LinuxHost::CopyModeOf(int handle) {
  if (const OpenFile* known = KnownFile(handle)) return known->mode | 0600u;
  struct stat info;
  if (handle >= 0 && fstat(handle, &info) == 0) return (info.st_mode & 0666u) | 0600u;
  return 0666u;
}

// --- Open files -------------------------------------------------------------------------------

uint16_t LinuxHost::Read(int handle, uint8_t* buffer, uint32_t size, uint32_t* got) {
  ssize_t n;
  do {
    n = read(handle, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return DosErrorOf(errno, Operation::kRead);
  *got = static_cast<uint32_t>(n);
  return 0;
}

uint16_t LinuxHost::Write(int handle, const uint8_t* data, uint32_t size) {
  int error = WriteAll(handle, reinterpret_cast<const char*>(data), size);
  return error == 0 ? 0 : DosErrorOf(error, Operation::kWrite);
}

uint16_t LinuxHost::Close(int handle) {
  if (OpenFile* known = KnownFile(handle)) known->known = false;
  return close(handle) == 0 ? 0 : DosErrorOf(errno, Operation::kClose);
}

FileIdentity LinuxHost::IdentityOf(int handle) {
  if (const OpenFile* known = KnownFile(handle)) return known->identity;
  struct stat info;
  return fstat(handle, &info) == 0 ? IdentityFrom(info) : FileIdentity{};
}

bool LinuxHost::FindIdentity(std::string_view dos_name, FileIdentity* identity) {
  return WithDescriptorsToSpare([&](bool keep) {
           return TryFindIdentity(dos_name, Look{Purpose::kRead, keep, false}, identity);
         }) == 0;
}

bool LinuxHost::FindCopyIdentity(std::string_view dos_name, FileIdentity* identity) {
  return WithDescriptorsToSpare([&](bool keep) {
           return TryFindIdentity(dos_name, Look{Purpose::kCheck, keep, false}, identity);
         }) == 0;
}

uint16_t LinuxHost::TryFindIdentity(std::string_view dos_name, const Look& look,
                                    FileIdentity* identity) {
  Place place;
  if (uint16_t error = Resolve(dos_name, look, &place)) return error;
  if (!place.exists) return DosErrorOf(ENOENT, Operation::kOpen);
  struct stat info;
  if (fstatat(place.dir.fd, place.entry.name, &info, 0) != 0) {
    return DosErrorOf(errno, Operation::kOpen);
  }
  *identity = IdentityFrom(info);
  return 0;
}

// --- Drives, country, console, exit --------------------------------------------------

bool LinuxHost::CurrentDirectory(uint8_t drive, char*, uint8_t* length) {
  if (drive != 'C' - 64) return false;
  *length = 0;
  return true;
}

bool LinuxHost::CountryUpcase(uint8_t, uint8_t*) { return false; }

uint16_t LinuxHost::WriteConsole(const char* data, size_t size) {
  int error = WriteAll(STDOUT_FILENO, data, size);
  return error == 0 ? 0 : DosErrorOf(error, Operation::kConsole);
}

uint16_t LinuxHost::WriteError(const char* data, size_t size) {
  int error = WriteAll(STDERR_FILENO, data, size);
  return error == 0 ? 0 : DosErrorOf(error, Operation::kConsole);
}

bool LinuxHost::ConsoleIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool LinuxHost::TerminalErases() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool LinuxHost::ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void LinuxHost::WriteCopiesInto(int dir_fd, bool listable) {
  directories_.TakeCopyRoot(dir_fd, listable);
  copies_elsewhere_ = true;
}

bool LinuxHost::ConsoleFile(FileIdentity* identity) {
  struct stat info;
  if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *identity = IdentityFrom(info);
  return true;
}

void LinuxHost::Exit(uint8_t code) { _exit(code); }

}  // namespace foliweld
