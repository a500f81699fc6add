#include "host/linux/linux_system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/linux/directory_cache.h"
#include "host/linux/write_all.h"

namespace foliweld {

LinuxSystem::LinuxSystem(LinuxHost& host)
    : host_(host), origin_fd_(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

LinuxSystem::~LinuxSystem() {
  if (origin_fd_ >= 0) close(origin_fd_);
}

// The process moves there too, so that the run is the same as if it had been started there.
int LinuxSystem::EnterStartDirectory(std::string_view dir) {
  const std::string path(dir);
  if (path.empty()) return ENOENT;
  if (chdir(path.c_str()) != 0) return errno;
  return host_.Restart();
}

namespace {

// The most symbolic links followed for one path, as many as the kernel follows for one name.
constexpr int kMaxLinks = 40;

// Where a path ends once the links in its last name are followed: the directory it lies in (open
// with O_PATH; the owner closes it), its name there, and the type of what lies there (S_IFMT
// bits, 0 for nothing).
class FinalPlace {
 public:
  FinalPlace() = default;
  ~FinalPlace() {
    if (dir_ >= 0) close(dir_);
  }
  FinalPlace(const FinalPlace&) = delete;
  FinalPlace& operator=(const FinalPlace&) = delete;

  // Finds the final place of `path`, a path from the directory `from`: the directories on the
  // way are entered as open() enters them, and a symbolic link in the last name is read and its
  // text taken from the link's own directory, until the name is no link or names nothing.
  // Answers 0 or an error number (EISDIR for a path that names a directory by its form, ELOOP
  // after too many links).
  int Find(int from, std::string_view path);

  int dir() const { return dir_; }
  const char* name() const { return name_.c_str(); }
  mode_t type() const { return type_; }

 private:
  // Enters the directory of `path` from the current one (or `from` at first) and takes its last
  // name; answers 0 or an error number.
  int Enter(int from, std::string_view path);
  // Sets type_ from what lies at the name; answers 0 or an error number.
  int LookAtName();

  int dir_ = -1;
  std::string name_;
  mode_t type_ = 0;
};

int FinalPlace::Find(int from, std::string_view path) {
  std::string current(path);
  for (int links = 0;; ++links) {
    if (int error = Enter(from, current)) return error;
    if (int error = LookAtName()) return error;
    if (type_ != S_IFLNK) return 0;
    if (links == kMaxLinks) return ELOOP;
    char target[PATH_MAX];
    const ssize_t length = readlinkat(dir_, name(), target, sizeof target);
    if (length < 0) return errno;
    if (static_cast<size_t>(length) == sizeof target) return ENAMETOOLONG;
    current.assign(target, static_cast<size_t>(length));
  }
}

int FinalPlace::Enter(int from, std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string dir_name =
      slash == std::string_view::npos ? "." : std::string(path.substr(0, slash == 0 ? 1 : slash));
  name_ = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") return EISDIR;
  // A link's text is taken from the link's own directory; an absolute one from the root.
  const int next =
      openat(dir_ >= 0 ? dir_ : from, dir_name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int error = next < 0 ? errno : 0;
  if (dir_ >= 0) close(dir_);
  dir_ = next;
  return error;
}

int FinalPlace::LookAtName() {
  struct stat info;
  if (fstatat(dir_, name(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    type_ = info.st_mode & S_IFMT;
    return 0;
  }
  type_ = 0;
  return errno == ENOENT ? 0 : errno;
}

// Writes contents into the device, FIFO or socket at the place, as it is. The open does not wait
// for a FIFO's reader: without one it answers ENXIO (as it does for a socket), so that the run
// cannot hang; with one, the writes wait for it as a pipe's writes do.
int WriteInPlace(const FinalPlace& place, std::string_view contents) {
  const int fd =
      openat(place.dir(), place.name(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  const int flags = fcntl(fd, F_GETFL);
  int error = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? errno : 0;
  if (error == 0) error = WriteAll(fd, contents.data(), contents.size());
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

// Creates a new file in dir under a name that no entry has: ".foliweld-PID-N.tmp".
int CreateBeside(int dir, char (&temp)[64]) {
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::snprintf(temp, sizeof temp, ".foliweld-%ld-%u.tmp", static_cast<long>(getpid()), attempt);
    int fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes contents to a new file beside the place and renames it over the name there.
int ReplaceAtPlace(const FinalPlace& place, std::string_view contents) {
  char temp[64];
  const int fd = CreateBeside(place.dir(), temp);
  int error = fd < 0 ? errno : WriteAll(fd, contents.data(), contents.size());
  if (fd >= 0 && close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && renameat(place.dir(), temp, place.dir(), place.name()) != 0) error = errno;
  if (error != 0 && fd >= 0) unlinkat(place.dir(), temp, 0);
  return error;
}

}  // namespace

int LinuxSystem::ReplaceFile(std::string_view path, std::string_view contents) {
  FinalPlace place;
  if (int error = place.Find(origin_fd_, path)) return error;
  const mode_t type = place.type();
  if (type == S_IFCHR || type == S_IFBLK || type == S_IFIFO || type == S_IFSOCK) {
    return WriteInPlace(place, contents);
  }
  return ReplaceAtPlace(place, contents);
}

int LinuxSystem::IdentityOfPath(std::string_view path, FileIdentity* identity) {
  const std::string name(path);
  struct stat info;
  if (fstatat(origin_fd_, name.c_str(), &info, 0) != 0) return errno;
  *identity = FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return 0;
}

// Each directory on the way is made where it is missing, and entered as the system finds it
// (through a link, as mkdir -p does).
int LinuxSystem::MakeCopyDirectory(std::string_view dir) {
  if (dir.empty()) return ENOENT;
  int at = dir.front() == '/' ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                              : fcntl(origin_fd_, F_DUPFD_CLOEXEC, 0);
  if (at < 0) return errno;
  while (!dir.empty()) {
    const size_t slash = dir.find('/');
    const std::string component(dir.substr(0, slash));
    dir.remove_prefix(slash == std::string_view::npos ? dir.size() : slash + 1);
    if (component.empty()) continue;
    if (component != "." && component != ".." && mkdirat(at, component.c_str(), 0777) != 0 &&
        errno != EEXIST) {
      const int error = errno;
      close(at);
      return error;
    }
    const int next = openat(at, component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    close(at);
    if (next < 0) return error;
    at = next;
  }
  Dir copies;
  const int error = OpenDirectory(at, ".", 0, &copies);
  close(at);
  if (error != 0) return error;
  host_.WriteCopiesInto(copies.fd, copies.listable);
  return 0;
}

std::string_view LinuxSystem::ErrorText(int error) { return std::strerror(error); }

// The stack of the process grows on demand up to its soft limit, which is read when it grows:
// raising that limit makes the room.
bool LinuxSystem::EnsureStack(uint32_t bytes) {
  rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return false;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= bytes) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < bytes) return false;
  limit.rlim_cur = bytes;
  return setrlimit(RLIMIT_STACK, &limit) == 0;
}

}  // namespace foliweld
