#include "host/linux/linux_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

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

class LinuxSystemTest : public LinuxTreeTest {
 protected:
  LinuxSystemTest() : system_(std::make_unique<LinuxSystem>(*host_)) {}
  ~LinuxSystemTest() override { system_.reset(); }

  // A host and a system made in the directory that holds the start directory, as a process
  // started there has them.
  void StartOutside() {
    system_.reset();
    host_.reset();
    const fs::path previous = fs::current_path();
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
  fs::current_path(outside_);
  EXPECT_EQ(ENOENT, system_->EnterStartDirectory("Nowhere"));
  EXPECT_EQ(ENOTDIR, system_->EnterStartDirectory("start/A.TXT"));
  EXPECT_FALSE(system_->ErrorText(ENOENT).empty());
  EXPECT_EQ(std::strerror(ENOENT), system_->ErrorText(ENOENT));
  EXPECT_EQ("start", ReadVia("START\\A.TXT")) << "a failed change keeps the start directory";
  ASSERT_EQ(0, system_->EnterStartDirectory("Help/Docs"));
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
  EXPECT_EQ(0, system_->ReplaceFile("fresh.d", "fresh\n"));
  EXPECT_EQ("fresh\n", GetAt(outside_ / "fresh.d"));
  EXPECT_FALSE(fs::exists(start_ / "fresh.d"));
  // Failures leave the file as it was and nothing beside it.
  EXPECT_EQ(ENOENT, system_->ReplaceFile("missing/x.d", "x"));
  fs::create_directory(outside_ / "deps" / "dir.d");
  EXPECT_NE(0, system_->ReplaceFile("deps/dir.d", "x"));
  EXPECT_TRUE(fs::is_directory(outside_ / "deps" / "dir.d"));
  EXPECT_EQ(EISDIR, system_->ReplaceFile("deps/", "x"));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(outside_ / "deps")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ((std::set<std::string>{"dir.d", "old.d"}), names);
}

TEST_F(LinuxSystemTest, TheStackLimitIsRaisedWhereTheHardLimitAllows) {
  rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_STACK, &saved));
  rlimit low = saved;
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
