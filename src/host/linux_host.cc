#include "host/linux_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "host/ascii_case.h"

namespace foliweld {

// How a failed open, create, read, write or close is numbered the DOS way.
enum class Operation { kOpen, kRead, kWrite, kClose, kConsole };

static uint16_t DosErrorOf(int error, Operation operation) {
  switch (operation) {
    case Operation::kOpen:
      switch (error) {
        case ENOENT:
          return kErrFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
          return kErrPathNotFound;
        case EMFILE:
        case ENFILE:
          return kErrTooManyOpenFiles;
        default:
          return kErrAccessDenied;
      }
    case Operation::kRead:
      return kErrReadFault;
    case Operation::kWrite:
      return error == ENOSPC || error == EDQUOT || error == EFBIG ? kErrDiskFull : kErrWriteFault;
    case Operation::kClose:
      return kErrWriteFault;
    case Operation::kConsole:
      if (error == EBADF) return kErrInvalidHandle;
      return error == ENOSPC ? kErrDiskFull : kErrWriteFault;
  }
  return kErrAccessDenied;
}

// A standard stream that is closed gets a read-only /dev/null in its place, so that no file the
// run opens takes its number: writes to a closed standard output then fail as they should.
static void HoldStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDONLY);
  }
}

static int OpenStartDirectory() {
  HoldStandardStreams();
  return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

LinuxHost::LinuxHost() : start_dir_(OpenStartDirectory()) { signal(SIGPIPE, SIG_IGN); }

LinuxHost::~LinuxHost() {
  for (const auto& kept : directories_) close(kept.second);
  if (start_dir_ >= 0) close(start_dir_);
}

struct LinuxHost::Resolved {
  int dir = -1;        // the directory that holds the last component
  bool owned = false;  // dir is closed here; otherwise the host keeps it
  std::string last;    // the entry matched, or the name as given when none matches
  bool exists = false;

  void MoveTo(int next, bool own) {
    if (owned) close(dir);
    dir = next;
    owned = own;
  }
  ~Resolved() {
    if (owned) close(dir);
  }
};

static bool IsSeparator(char c) { return c == '\\' || c == '/'; }

static bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpcaseAscii(a[i]) != UpcaseAscii(b[i])) return false;
  }
  return true;
}

// The components of a DOS name below C:\, with "." and ".." applied; false for another drive.
static bool SplitComponents(std::string_view dos_name, std::vector<std::string>* components) {
  dos_name = dos_name.substr(0, dos_name.find('\0'));
  if (dos_name.size() >= 2 && dos_name[1] == ':') {
    if (UpcaseAscii(dos_name[0]) != 'C') return false;
    dos_name.remove_prefix(2);
  }
  size_t start = 0;
  while (start <= dos_name.size()) {
    size_t end = start;
    while (end < dos_name.size() && !IsSeparator(dos_name[end])) ++end;
    std::string_view part = dos_name.substr(start, end - start);
    if (part == "..") {
      if (!components->empty()) components->pop_back();
    } else if (!part.empty() && part != ".") {
      components->emplace_back(part);
    }
    start = end + 1;
  }
  return true;
}

// The entry of dir that matches name: the same bytes, else the first case-blind match in byte
// order. False when none does. The directory is read from its start straight through its
// descriptor, which leaves the descriptor at its end.
static bool MatchEntry(int dir, const std::string& name, std::string* entry) {
  struct stat info;
  if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    *entry = name;
    return true;
  }
  if (lseek(dir, 0, SEEK_SET) != 0) return false;
  alignas(dirent64) char buffer[8192];
  bool found = false;
  ssize_t n;
  while ((n = getdents64(dir, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const dirent64* item = reinterpret_cast<const dirent64*>(buffer + at);
      at += item->d_reclen;
      std::string_view candidate(item->d_name);
      if (candidate == "." || candidate == "..") continue;
      if (SameIgnoringCase(candidate, name) && (!found || candidate < *entry)) {
        *entry = std::string(candidate);
        found = true;
      }
    }
  }
  return found;
}

uint16_t LinuxHost::Resolve(std::string_view dos_name, bool for_create, Resolved* out) {
  Absent absent = std::move(absent_);  // good for this resolution only
  absent_ = Absent();
  std::vector<std::string> components;
  if (!SplitComponents(dos_name, &components)) return kErrPathNotFound;
  if (start_dir_ < 0) return kErrPathNotFound;
  out->MoveTo(start_dir_, false);
  if (components.empty()) {
    out->last.assign(1, '.');  // not = ".": g++ 12 at -O3 warns falsely (-Wrestrict)
    out->exists = true;
    return 0;
  }
  std::string walked;  // the components that lead to the directory: the key of directories_
  for (size_t i = 0; i < components.size(); ++i) {
    if (components[i].size() > NAME_MAX) return kErrPathNotFound;
    std::string entry;
    if (i + 1 == components.size()) {
      bool just_absent = !out->owned && absent.dir == out->dir && absent.name == components[i];
      bool found = !just_absent && MatchEntry(out->dir, components[i], &entry);
      absent_.dir = found || out->owned ? -1 : out->dir;
      absent_.name = found || out->owned ? std::string() : components[i];
      out->last = found ? entry : components[i];
      out->exists = found;
      return 0;
    }
    walked += '\\';
    walked += components[i];
    auto kept = directories_.find(walked);
    if (kept != directories_.end()) {
      out->MoveTo(kept->second, false);
      continue;
    }
    if (!MatchEntry(out->dir, components[i], &entry)) return kErrPathNotFound;
    // A copy is never written through a symbolic link, so that it cannot land outside C:\. A
    // read may pass through one; such a directory is not kept, so that what is kept serves both.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int next = openat(out->dir, entry.c_str(), flags | O_NOFOLLOW);
    bool linked = next < 0 && (errno == ELOOP || errno == ENOTDIR);  // a link, or no directory
    if (linked && !for_create) next = openat(out->dir, entry.c_str(), flags);
    if (next < 0) {
      return errno == EMFILE || errno == ENFILE ? kErrTooManyOpenFiles : kErrPathNotFound;
    }
    bool keep = !linked && directories_.size() < kKeptDirectories;
    if (keep) directories_.emplace(walked, next);
    out->MoveTo(next, !keep);
  }
  return 0;
}

// An opened file is the program's only when it is a regular file; it was opened without
// blocking (a FIFO would wait for a writer), and then reads and writes block again: O_NONBLOCK
// is the only status flag that the opens set.
uint16_t LinuxHost::TakeOpenedFile(int fd, int* handle) {
  if (fd < 0) return DosErrorOf(errno, Operation::kOpen);
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return kErrAccessDenied;
  }
  fcntl(fd, F_SETFL, 0);
  identities_[fd] =
      FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  *handle = fd;
  return 0;
}

uint16_t LinuxHost::OpenRead(std::string_view dos_name, int* handle) {
  Resolved place;
  uint16_t error = Resolve(dos_name, false, &place);
  if (error != 0) return error;
  if (!place.exists) return kErrFileNotFound;
  int fd = openat(place.dir, place.last.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  return TakeOpenedFile(fd, handle);
}

uint16_t LinuxHost::Create(std::string_view dos_name, int* handle) {
  Resolved place;
  uint16_t error = Resolve(dos_name, true, &place);
  if (error != 0) return error;
  if (place.last == ".") return kErrAccessDenied;
  int fd = openat(place.dir, place.last.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  return TakeOpenedFile(fd, handle);
}

uint16_t LinuxHost::Read(int handle, uint8_t* buffer, uint32_t size, uint32_t* got) {
  ssize_t n;
  do {
    n = read(handle, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return DosErrorOf(errno, Operation::kRead);
  *got = static_cast<uint32_t>(n);
  return 0;
}

// Writes every byte; a write that the system takes only in part is tried again for the rest,
// so that a full disk shows as its error.
static int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

uint16_t LinuxHost::Write(int handle, const uint8_t* data, uint32_t size) {
  int error = WriteAll(handle, reinterpret_cast<const char*>(data), size);
  return error == 0 ? 0 : DosErrorOf(error, Operation::kWrite);
}

uint16_t LinuxHost::Close(int handle) {
  identities_.erase(handle);
  return close(handle) == 0 ? 0 : DosErrorOf(errno, Operation::kClose);
}

FileIdentity LinuxHost::IdentityOf(int handle) {
  auto known = identities_.find(handle);
  if (known != identities_.end()) return known->second;
  struct stat info;
  if (fstat(handle, &info) != 0) return FileIdentity{};
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool LinuxHost::FindIdentity(std::string_view dos_name, FileIdentity* identity) {
  Resolved place;
  if (Resolve(dos_name, false, &place) != 0 || !place.exists) return false;
  struct stat info;
  if (fstatat(place.dir, place.last.c_str(), &info, 0) != 0) return false;
  *identity = FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return true;
}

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

void LinuxHost::Exit(uint8_t code) { _exit(code); }

}  // namespace foliweld
