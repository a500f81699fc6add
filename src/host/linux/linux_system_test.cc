/*
 * Tests LinuxSystem against real files, links, FIFOs, sockets and stack limits, in a temporary
 * tree that the base fixture makes and removes. Most tests lay out entries beside the start
 * directory, call StartOutside so that the system takes that outer directory as its origin, and
 * then check both the error number and what is left on disk. The working directory and the stack
 * limit belong to the whole process, so the code that changes them saves the old value first and
 * puts it back.
 */
#include "host/linux/linux_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "host/linux/linux_test_tree.h"

namespace foliweld {
namespace {

namespace fs = std::filesystem;

// The base constructor has already made the tree and a host in "start", so `*host_` is valid when
// the system is built on it.
class LinuxSystemTest : public LinuxTreeTest {
 protected:
  LinuxSystemTest() : system_(std::make_unique<LinuxSystem>(*host_)) {}
  // The system holds a reference to the host, so it goes before the base destructor drops the host
  // and deletes the tree.
  ~LinuxSystemTest() override { system_.reset(); }

  // A host and a system made in the directory that holds the start directory, as a process
  // started there has them.
  void StartOutside() {
    // The system goes first here too, since it refers to the host that the next line destroys.
    system_.reset();
    host_.reset();
    const fs::path previous = fs::current_path();
    // The LinuxSystem constructor opens "." and keeps that descriptor, so the process must stand
    // in the outer directory while it runs. Moving back afterwards does not change the origin.
    fs::current_path(outside_);
    host_ = std::make_unique<LinuxHost>();
    system_ = std::make_unique<LinuxSystem>(*host_);
    fs::current_path(previous);
  }

  std::unique_ptr<LinuxSystem> system_;
};

TEST_F(LinuxSystemTest, AnotherStartDirectoryIsEnteredAsIfTheRunHadBegunThere) {
  PutAt(outside_ / "Help" / "Docs" / "A.TXT", "inside");
  Put("A.TXT", "start");
  StartOutside();
  const fs::path previous = fs::current_path();
  // EnterStartDirectory uses chdir, which takes a relative name from the working directory and not
  // from the origin descriptor.
  fs::current_path(outside_);
  EXPECT_EQ(ENOENT, system_->EnterStartDirectory("Nowhere"));
  EXPECT_EQ(ENOTDIR, system_->EnterStartDirectory("start/A.TXT"));
  EXPECT_FALSE(system_->ErrorText(ENOENT).empty());
  EXPECT_EQ(std::strerror(ENOENT), system_->ErrorText(ENOENT));
  EXPECT_EQ("start", ReadVia("START\\A.TXT")) << "a failed change keeps the start directory";
  ASSERT_EQ(0, system_->EnterStartDirectory("Help/Docs"));
  // Entering moved the process, so the place is noted before the next line moves it back. The
  // reads that follow then show that the host does not depend on the working directory.
  const fs::path entered = fs::current_path();
  fs::current_path(previous);
  EXPECT_EQ(fs::canonical(outside_ / "Help" / "Docs"), entered);
  EXPECT_EQ("inside", ReadVia("C:\\A.TXT"));
  EXPECT_EQ("inside", ReadVia("..\\..\\a.txt")) << "the new start directory is the root";
  EXPECT_EQ(0, WriteVia("B.NEW", "copy"));
  EXPECT_EQ("copy", GetAt(outside_ / "Help" / "Docs" / "B.NEW"));
}

TEST_F(LinuxSystemTest, AFileNamedByTheUserIsReplacedWholeFromTheOriginalDirectory) {
  fs::create_directory(outside_ / "deps");
  PutAt(outside_ / "deps" / "old.d", "old contents");
  StartOutside();
  const fs::path previous = fs::current_path();
  fs::current_path(outside_);
  ASSERT_EQ(0, system_->EnterStartDirectory("start"));
  fs::current_path(previous);
  // Paths are taken from where the process was started, not from the start directory.
  EXPECT_EQ(0, system_->ReplaceFile("deps/old.d", "new: rule\n"));
  EXPECT_EQ("new: rule\n", GetAt(outside_ / "deps" / "old.d"));
  // No entry has this name, so the type found is 0 and the new file is simply renamed into place.
  EXPECT_EQ(0, system_->ReplaceFile("fresh.d", "fresh\n"));
  EXPECT_EQ("fresh\n", GetAt(outside_ / "fresh.d"));
  EXPECT_FALSE(fs::exists(start_ / "fresh.d"));
  // Failures leave the file as it was and nothing beside it.
  EXPECT_EQ(ENOENT, system_->ReplaceFile("missing/x.d", "x"));
  fs::create_directory(outside_ / "deps" / "dir.d");
  // A directory is not written in place, so the temporary file is made first and the rename over
  // the directory fails. The list of names below shows that the temporary file was removed again.
  EXPECT_NE(0, system_->ReplaceFile("deps/dir.d", "x"));
  EXPECT_TRUE(fs::is_directory(outside_ / "deps" / "dir.d"));
  // The part after the last slash is empty, which is refused before any directory is opened.
  EXPECT_EQ(EISDIR, system_->ReplaceFile("deps/", "x"));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(outside_ / "deps")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ((std::set<std::string>{"dir.d", "old.d"}), names);
}

// The names in a directory beside the start directory.
std::set<std::string> NamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST_F(LinuxSystemTest, LinksAreFollowedToTheFileAtTheirEndWhichIsReplacedBesideIt) {
  PutAt(outside_ / "real" / "r.d", "old");
  fs::create_directory(outside_ / "sub");
  fs::create_symlink("real/r.d", outside_ / "l1");
  fs::create_symlink("../l1", outside_ / "sub" / "l2");
  fs::create_symlink(outside_ / "real" / "r.d", outside_ / "absolute");
  fs::create_symlink("real/new.d", outside_ / "dangling");
  fs::create_symlink("loop2", outside_ / "loop1");
  fs::create_symlink("loop1", outside_ / "loop2");
  fs::create_symlink("nowhere/x.d", outside_ / "no-dir");
  fs::create_symlink("real", outside_ / "to-dir");
  StartOutside();
  // Each link's text is taken from that link's own directory: sub/l2 gives ../l1, which leads from
  // sub to l1, whose text real/r.d leads to the file.
  EXPECT_EQ(0, system_->ReplaceFile("sub/l2", "through two links\n"));
  EXPECT_EQ("through two links\n", GetAt(outside_ / "real" / "r.d"));
  EXPECT_EQ(0, system_->ReplaceFile("absolute", "absolute\n"));
  EXPECT_EQ("absolute\n", GetAt(outside_ / "real" / "r.d"));
  EXPECT_EQ(0, system_->ReplaceFile("dangling", "made\n"));
  EXPECT_EQ("made\n", GetAt(outside_ / "real" / "new.d")) << "made where the link points";
  // Forty links are followed; the name reached after them is still a link, which ends the search
  // with ELOOP.
  EXPECT_EQ(ELOOP, system_->ReplaceFile("loop1", "x"));
  EXPECT_EQ(ENOENT, system_->ReplaceFile("no-dir", "x"));
  // The link ends at the directory real, and renaming a regular file over a directory answers
  // EISDIR.
  EXPECT_EQ(EISDIR, system_->ReplaceFile("to-dir", "x"));
  for (const char* link : {"l1", "sub/l2", "absolute", "dangling", "loop1", "to-dir"}) {
    EXPECT_TRUE(fs::is_symlink(outside_ / link)) << link << " stays a link";
  }
  // symlink_status does not follow links, so this would notice r.d itself having become one.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(outside_ / "real" / "r.d")));
  EXPECT_EQ((std::set<std::string>{"new.d", "r.d"}), NamesIn(outside_ / "real"))
      << "nothing left beside the files";
  EXPECT_EQ((std::set<std::string>{"l2"}), NamesIn(outside_ / "sub"));
}

// A socket bound at `path`, closed when it goes.
class BoundSocket {
 public:
  explicit BoundSocket(const fs::path& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and its last byte is left alone, so the copied path ends in a zero
    // byte.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // Closing leaves the socket's entry in the directory; it goes with the tree.
  ~BoundSocket() { close(fd_); }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST_F(LinuxSystemTest, DevicesFifosAndSocketsAreWrittenInPlaceNeverReplaced) {
  ASSERT_EQ(0, mkfifo((outside_ / "fifo").c_str(), 0600));
  fs::create_symlink("fifo", outside_ / "to-fifo");
  BoundSocket socket(outside_ / "socket");
  ASSERT_TRUE(socket.bound());
  StartOutside();
  // A FIFO that no one reads fails at once instead of waiting for a reader.
  EXPECT_EQ(ENXIO, system_->ReplaceFile("fifo", "rule\n"));
  EXPECT_EQ(ENXIO, system_->ReplaceFile("socket", "rule\n"));
  // A non-blocking open for reading succeeds without a writer, and once it is held, the system's
  // own open for writing no longer answers ENXIO.
  const int reader = open((outside_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(0, system_->ReplaceFile("to-fifo", "rule\n"));
  char got[16] = {};
  // The system has closed its end by now, but the five bytes stay in the FIFO because this reader
  // kept it open.
  EXPECT_EQ(5, read(reader, got, sizeof got));
  EXPECT_EQ(std::string("rule\n"), got);
  close(reader);
  EXPECT_TRUE(fs::is_fifo(outside_ / "fifo"));
  EXPECT_TRUE(fs::is_symlink(outside_ / "to-fifo"));
  EXPECT_TRUE(fs::is_socket(outside_ / "socket"));
  std::set<std::string> names = {"fifo", "socket", "start", "to-fifo"};
  // A device node of the test's own, as /dev/null is (only where the test may make one).
  if (mknod((outside_ / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    EXPECT_EQ(0, system_->ReplaceFile("null", "rule\n"));
    EXPECT_TRUE(fs::is_character_file(outside_ / "null"));
    names.insert("null");
  }
  EXPECT_EQ(names, NamesIn(outside_)) << "nothing left beside them";
}

TEST_F(LinuxSystemTest, TheIdentityOfAPathIsThatOfTheFileItsLinksLeadTo) {
  PutAt(outside_ / "real" / "r.d", "file");
  fs::create_symlink("real/r.d", outside_ / "link");
  fs::create_symlink("real/none.d", outside_ / "dangling");
  StartOutside();
  struct stat info;
  ASSERT_EQ(0, stat((outside_ / "real" / "r.d").c_str(), &info));
  const FileIdentity real{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  for (const char* path : {"real/r.d", "link", "./real/../link"}) {
    SCOPED_TRACE(path);
    FileIdentity identity;
    EXPECT_EQ(0, system_->IdentityOfPath(path, &identity));
    EXPECT_EQ(real, identity);
  }
  FileIdentity none;
  // Links are followed to the end here, so a link to nothing answers as a missing file does.
  EXPECT_EQ(ENOENT, system_->IdentityOfPath("dangling", &none));
  EXPECT_EQ(ENOENT, system_->IdentityOfPath("missing", &none));
  EXPECT_EQ(ENOTDIR, system_->IdentityOfPath("real/r.d/x", &none));
}

TEST_F(LinuxSystemTest, TheStackLimitIsRaisedWhereTheHardLimitAllows) {
  rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_STACK, &saved));
  rlimit low = saved;
  // A soft limit of 256 KB lies between the two requests below: 128 KB fits and changes nothing, 1
  // MB has to raise it.
  low.rlim_cur = rlim_t{256} * 1024;
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < low.rlim_cur) {
    GTEST_SKIP() << "the hard stack limit is below 256 KB";
  }
  ASSERT_EQ(0, setrlimit(RLIMIT_STACK, &low));
  EXPECT_TRUE(system_->EnsureStack(128 * 1024)) << "room enough already";
  rlimit now;
  getrlimit(RLIMIT_STACK, &now);
  EXPECT_EQ(low.rlim_cur, now.rlim_cur) << "a limit that suffices stays";
  const bool raised = system_->EnsureStack(1024 * 1024);
  getrlimit(RLIMIT_STACK, &now);
  const rlim_t after = now.rlim_cur;
  // The limit is restored before the results are checked, so a failed expectation cannot leave it
  // changed for later tests.
  setrlimit(RLIMIT_STACK, &saved);
  EXPECT_TRUE(raised);
  EXPECT_EQ(rlim_t{1024} * 1024, after);
  if (saved.rlim_max != RLIM_INFINITY) {
    EXPECT_FALSE(system_->EnsureStack(
        static_cast<uint32_t>(std::min<rlim_t>(saved.rlim_max + 1, UINT32_MAX))));
  }
}

}  // namespace
}  // namespace foliweld
