#include "host/linux/directory_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/test_support.h"

namespace foliweld {
namespace {

namespace fs = std::filesystem;

// The clock that the cache under test reads.
timespec clock_now = {};
timespec TestClock() { return clock_now; }

// A cache whose start directory is a fresh temporary directory, on the test's clock. A listing
// is shown to be kept, or read again, by a file put into its directory behind the cache's back
// with the directory's time put back as it was: a kept listing does not show it.
class DirectoryCacheTest : public ::testing::Test {
 protected:
  DirectoryCacheTest()
      : cache_(open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), true) {
    cache_.UseClock(TestClock);
    clock_now = {time(nullptr) + 3600, 0};  // every listing read stands, unless a test says
  }

  fs::path Path(const std::string& name) const { return fs::path(dir_.path()) / name; }
  void Put(const std::string& name) {
    fs::create_directories(Path(name).parent_path());
    std::ofstream(Path(name)) << name;
  }
  static void SetTime(const fs::path& path, timespec time) {
    timespec times[2] = {time, time};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
  }
  static timespec TimeOf(const fs::path& path) {
    struct stat info;
    EXPECT_EQ(0, stat(path.c_str(), &info));
    return info.st_mtim;
  }
  static ino_t InodeOf(int fd) {
    struct stat info;
    EXPECT_EQ(0, fstat(fd, &info));
    return info.st_ino;
  }
  // Puts name into the directory `dir` (a path below the start directory) behind the cache's
  // back, and gives the directory its time back.
  void PutBehindItsBack(const std::string& dir, const std::string& name) {
    const timespec time = TimeOf(Path(dir));
    Put(dir + "/" + name);
    SetTime(Path(dir), time);
  }
  // The name on disk that name reaches in dir, or "none".
  std::string Found(const Dir& dir, const std::string& name, bool fresh = false) {
    Entry entry;
    const int error = cache_.Find(dir, name, &entry, fresh);
    if (error == ENOENT) return "none";
    EXPECT_EQ(0, error) << name;
    return std::string(entry.View());
  }
  // The kept subdirectory of the start directory that name reaches.
  Dir Sub(const std::string& name, bool fresh = false) {
    Entry entry;
    Dir sub;
    EXPECT_EQ(0, cache_.Find(cache_.Root(), name, &entry, fresh)) << name;
    EXPECT_EQ(0, cache_.Enter(cache_.Root(), entry, false, true, &sub)) << name;
    EXPECT_GE(sub.slot, 0) << name;
    return sub;
  }

  test_support::TempDir dir_{"dircache"};
  DirectoryCache cache_;
};

// A listing read in the clock tick of its directory's last change may miss a change made later
// in that tick, which leaves the time as it was: it is read once more at its first look after
// that tick, and stands from then on. A time of whole seconds counts as a tick of two seconds.
TEST_F(DirectoryCacheTest, AListingReadInItsDirectorysTickIsReadOnceMoreWhenTheTickHasPassed) {
  constexpr time_t kS = 1700000000;
  struct Case {
    const char* what;
    timespec changed;  // the directory's time
    timespec read_at;  // the clock when its listing is read
    bool read_again;
  };
  const Case cases[] = {
      {"changed a nanosecond before the read's tick", {kS, 499999999}, {kS, 500000000}, false},
      {"changed in the read's tick", {kS, 500000000}, {kS, 500000000}, true},
      {"changed after the clock (a clock behind the disk's)",
       {kS, 500000001},
       {kS, 500000000},
       true},
      {"whole seconds, changed two seconds before", {kS - 2, 0}, {kS, 0}, false},
      {"whole seconds, changed one second before", {kS - 1, 0}, {kS, 999999999}, true},
      {"whole seconds, changed in the read's second", {kS, 0}, {kS, 0}, true},
  };
  for (size_t k = 0; k < std::size(cases); ++k) Put("Dir" + std::to_string(k) + "/A.TXT");
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Dir" + std::to_string(i++);
    SetTime(Path(name), c.changed);
    const Dir dir = Sub(name);
    clock_now = c.read_at;
    EXPECT_EQ("A.TXT", Found(dir, "a.txt"));
    PutBehindItsBack(name, "Late.txt");
    EXPECT_EQ("none", Found(dir, "LATE.TXT")) << "within the tick the listing stands";
    // Read again, if at all, in the tick of the directory's time, as after a create of the run.
    clock_now = {kS + 10, 0};
    SetTime(Path(name), clock_now);
    EXPECT_EQ(c.read_again ? "Late.txt" : "none", Found(dir, "LATE.TXT"));
    PutBehindItsBack(name, "Later.txt");
    clock_now = {kS + 20, 0};
    EXPECT_EQ("none", Found(dir, "LATER.TXT")) << "read once more at most";
    EXPECT_EQ("Later.txt", Found(dir, "LATER.TXT", true)) << "a fresh look reads it";
  }
}

// The run's own changes are applied to a kept listing, which is not read again for them, and a
// new fold indexes it anew.
TEST_F(DirectoryCacheTest, TheRunsOwnCreatesAndRemovalsAndANewFoldKeepTheListing) {
  Put("Sub/\x81"
      "ber.txt");
  Put("Sub/Gone.txt");
  const Dir dir = Sub("SUB");
  clock_now = {TimeOf(Path("Sub")).tv_sec + 100, 0};
  EXPECT_EQ("Gone.txt", Found(dir, "GONE.TXT"));
  PutBehindItsBack("Sub", "unseen.txt");

  const int fd = openat(dir.fd, "NEW.NEW", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
  Entry created;
  created.SetName("NEW.NEW");
  created.type = DT_REG;
  cache_.NoteCreated(dir, created);
  ASSERT_EQ(0, unlinkat(dir.fd, "Gone.txt", 0));
  cache_.NoteRemoved(dir, "Gone.txt");
  EXPECT_EQ("NEW.NEW", Found(dir, "new.new"));
  EXPECT_EQ("none", Found(dir, "GONE.TXT"));

  uint8_t images[38];
  for (int k = 0; k < 38; ++k) images[k] = static_cast<uint8_t>(0x80 + k);
  images[0x81 - 0x80] = 0x9A;
  EXPECT_EQ("none", Found(dir,
                          "\x9A"
                          "BER.TXT"));
  cache_.UseNationalImages(images);
  EXPECT_EQ(
      "\x81"
      "ber.txt",
      Found(dir,
            "\x9A"
            "BER.TXT"));
  EXPECT_EQ("none", Found(dir, "UNSEEN.TXT")) << "none of this read the directory again";
}

// Every directory reached is kept, however many; one that another process has replaced is
// forgotten once a fresh look at its parent shows the new one.
TEST_F(DirectoryCacheTest, EveryDirectoryIsKeptAndAReplacedOneIsForgottenAtAFreshLook) {
  constexpr int kDirs = 300;
  for (int i = 0; i < kDirs; ++i) Put("D" + std::to_string(i) + "/F.TXT");
  int fds[kDirs];
  for (int i = 0; i < kDirs; ++i) fds[i] = Sub("d" + std::to_string(i)).fd;
  for (int i = 0; i < kDirs; ++i) {
    ASSERT_EQ(fds[i], Sub("D" + std::to_string(i)).fd) << "reopened: D" << i;
  }

  fs::rename(Path("D5"), Path("Old5"));
  Put("D5/NEW.TXT");
  EXPECT_EQ(fs::status(Path("Old5")).type(), fs::file_type::directory);
  EXPECT_EQ(fds[5], Sub("D5").fd) << "the kept listing stands";
  const Dir replaced = Sub("D5", true);
  struct stat now;
  ASSERT_EQ(0, stat(Path("D5").c_str(), &now));
  EXPECT_EQ(now.st_ino, InodeOf(replaced.fd));
  EXPECT_EQ("NEW.TXT", Found(replaced, "new.txt"));
  EXPECT_EQ(fds[6], Sub("D6").fd) << "the others stay kept";
}

// The directories kept after all were given back are kept as before: a fresh look at the start
// directory forgets none of them, whatever slots they took again.
TEST_F(DirectoryCacheTest, DirectoriesKeptAgainAfterAllWereGivenBackStayKept) {
  Put("D0/S/A.TXT");
  Put("D1/S/A.TXT");
  auto enter = [this](const Dir& dir, const std::string& name) {
    Entry entry;
    Dir sub;
    EXPECT_EQ(0, cache_.Find(dir, name, &entry)) << name;
    EXPECT_EQ(0, cache_.Enter(dir, entry, false, true, &sub)) << name;
    EXPECT_GE(sub.slot, 0) << name;
    return sub;
  };
  enter(Sub("D0"), "S");
  ASSERT_TRUE(cache_.ReleaseKept());
  EXPECT_FALSE(cache_.ReleaseKept()) << "nothing is left to give back";

  const Dir d1 = Sub("D1");
  const Dir s = enter(d1, "S");
  EXPECT_EQ("A.TXT", Found(s, "a.txt"));
  PutBehindItsBack("D1/S", "Late.txt");
  EXPECT_EQ("none", Found(cache_.Root(), "GONE", true));  // the start directory read again
  EXPECT_EQ(d1.fd, Sub("D1").fd);
  EXPECT_EQ("none", Found(enter(d1, "S"), "LATE.TXT")) << "D1\\S was forgotten and read again";
}

}  // namespace
}  // namespace foliweld
