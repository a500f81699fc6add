#include "host/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace foliweld {
namespace {

namespace fs = std::filesystem;

class WriteBehindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("write_behind_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    for (int fd : fds_) close(fd);
    fs::remove_all(dir_);
  }

  int Create(const std::string& name) {
    const int fd = open((dir_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << name;
    fds_.push_back(fd);
    return fd;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }
  static bool Take(WriteBehind& writes, int fd, const std::string& bytes) {
    return writes.Take(fd, reinterpret_cast<const uint8_t*>(bytes.data()),
                       static_cast<uint32_t>(bytes.size()));
  }

  fs::path dir_;
  std::vector<int> fds_;
};

// Many more writes than blocks, to two files in turn, of every size up to the largest: each file
// gets its bytes in the order taken, and Taken counts them.
TEST_F(WriteBehindTest, WritesAreDoneInTheOrderTaken) {
  WriteBehind writes;
  writes.IgnoreMachineLoad();
  const int a = Create("A");
  const int b = Create("B");
  std::string expected_a, expected_b;
  for (uint32_t i = 0; i < 10 * WriteBehind::kBlocks; ++i) {
    const uint32_t size = i == 0 ? WriteBehind::kBlockSize : 1 + i * 797 % WriteBehind::kBlockSize;
    const std::string bytes(size, static_cast<char>('a' + i % 26));
    const bool to_a = i % 3 != 0;
    ASSERT_TRUE(Take(writes, to_a ? a : b, bytes));
    (to_a ? expected_a : expected_b) += bytes;
  }
  EXPECT_EQ(10 * WriteBehind::kBlocks, writes.Taken());
  const WriteBehind::Failure failure = writes.Settle();
  EXPECT_EQ(0, failure.error);
  EXPECT_EQ(expected_a, Get("A"));
  EXPECT_EQ(expected_b, Get("B"));
}

TEST_F(WriteBehindTest, AWriteLargerThanABlockIsLeftToTheCaller) {
  WriteBehind writes;
  writes.IgnoreMachineLoad();
  const int fd = Create("A");
  EXPECT_FALSE(Take(writes, fd, std::string(WriteBehind::kBlockSize + 1, 'x')));
  EXPECT_EQ(0u, writes.Taken());
  EXPECT_TRUE(Take(writes, fd, "fits"));
  writes.Finish();
  EXPECT_EQ("fits", Get("A"));
}

// The first failure ends the writing: the writes taken after it are dropped, to any file, and
// Settle tells its number and error once; afterwards writes are taken and done again.
TEST_F(WriteBehindTest, WritesAfterAFailureAreDroppedUntilItIsSettled) {
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  fds_.push_back(full);
  WriteBehind writes;
  writes.IgnoreMachineLoad();
  const int a = Create("A");
  ASSERT_TRUE(Take(writes, a, "one "));
  ASSERT_TRUE(Take(writes, full, "lost"));
  ASSERT_TRUE(Take(writes, a, "dropped"));
  writes.Finish();
  EXPECT_TRUE(writes.Failed());
  EXPECT_EQ("one ", Get("A"));

  const WriteBehind::Failure failure = writes.Settle();
  EXPECT_EQ(2u, failure.write);
  EXPECT_EQ(ENOSPC, failure.error);
  EXPECT_FALSE(writes.Failed());
  EXPECT_EQ(0, writes.Settle().error);  // told once

  ASSERT_TRUE(Take(writes, a, "two"));
  EXPECT_EQ(0, writes.Settle().error);
  EXPECT_EQ(4u, writes.Taken());
  EXPECT_EQ("one two", Get("A"));
}

// A write that the system takes only in part goes on for the rest, as the host's own writes do;
// a pipe takes it in parts once its reader is slower than the writer.
TEST_F(WriteBehindTest, AWriteTakenInPartsIsCompleted) {
  int pipe_fds[2];
  ASSERT_EQ(0, pipe(pipe_fds));
  fds_.push_back(pipe_fds[0]);
  fds_.push_back(pipe_fds[1]);
  fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
  WriteBehind writes;
  writes.IgnoreMachineLoad();
  const std::string bytes(WriteBehind::kBlockSize, 'p');
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Take(writes, pipe_fds[1], bytes));
  std::string read_back;
  char chunk[1000];
  while (read_back.size() < 3 * bytes.size()) {
    const ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
    ASSERT_GT(n, 0);
    read_back.append(chunk, static_cast<size_t>(n));
  }
  EXPECT_EQ(0, writes.Settle().error);
  EXPECT_EQ(bytes + bytes + bytes, read_back);
}

}  // namespace
}  // namespace foliweld
