// Test support: a small tmpfs mounted on a directory for the length of a test, so that a disk can
// be filled up; unmounted however the test ends. Mounting needs the right to mount (root, as a
// rule): where it is lacking, mounted() is false and why_not() says why, for the test to skip.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace foliweld::test_support {

class SmallDisk {
 public:
  // Makes the directory `path` and mounts on it a tmpfs of `size` ("64k").
  SmallDisk(const std::filesystem::path& path, const std::string& size) : path_(path) {
    std::filesystem::create_directory(path_);
    const std::string options = "size=" + size;
    if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_not_ = std::string("a small tmpfs cannot be mounted here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  // A disk still in use (a file left open on it) is detached, and goes when the last use ends.
  ~SmallDisk() {
    if (mounted_ && umount(path_.c_str()) != 0) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace foliweld::test_support
