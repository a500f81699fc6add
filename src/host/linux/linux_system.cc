#include "host/linux/linux_system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

// Creates a new file in dir under a name that no entry has: ".foliweld-PID-N.tmp".
static int CreateBeside(int dir, char (&temp)[64]) {
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::snprintf(temp, sizeof temp, ".foliweld-%ld-%u.tmp", static_cast<long>(getpid()), attempt);
    int fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int LinuxSystem::ReplaceFile(std::string_view path, std::string_view contents) {
  const size_t slash = path.rfind('/');
  const std::string dir_name =
      slash == std::string_view::npos ? "." : std::string(path.substr(0, slash == 0 ? 1 : slash));
  const std::string base(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (base.empty() || base == "." || base == "..") return EISDIR;
  const int dir = openat(origin_fd_, dir_name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  char temp[64];
  const int fd = CreateBeside(dir, temp);
  int error = fd < 0 ? errno : WriteAll(fd, contents.data(), contents.size());
  if (fd >= 0 && close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && renameat(dir, temp, dir, base.c_str()) != 0) error = errno;
  if (error != 0 && fd >= 0) unlinkat(dir, temp, 0);
  close(dir);
  return error;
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
  // The copies' directory is read for its entries where its rights allow.
  int listed = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed >= 0) {
    close(at);
    host_.WriteCopiesInto(listed, true);
  } else {
    host_.WriteCopiesInto(at, false);
  }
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
