// The Linux host keeps the directories it has reached open for the run. What it finds must stay
// what a fresh look would find: the same entries, the contents of a directory as they are now,
// no create through a linked directory that a read went through, and any number of directories.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/linux_host.h"

namespace foliweld {
namespace {

namespace fs = std::filesystem;

class KeptDirectoriesTest : public ::testing::Test {
 protected:
  KeptDirectoriesTest() {
    std::string pattern = (fs::temp_directory_path() / "keptdirs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    outside_ = pattern;
    start_ = outside_ / "start";
    fs::create_directory(start_);
    const fs::path previous = fs::current_path();
    fs::current_path(start_);
    host_ = std::make_unique<LinuxHost>();
    fs::current_path(previous);
  }
  ~KeptDirectoriesTest() override {
    host_.reset();
    fs::remove_all(outside_);
  }

  static void PutAt(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }
  std::string ReadVia(const std::string& dos_name) {
    int handle = -1;
    uint16_t error = host_->OpenRead(dos_name, &handle);
    if (error != 0) return "error " + std::to_string(error);
    std::string contents;
    uint8_t buffer[100];
    uint32_t got = 0;
    while (host_->Read(handle, buffer, sizeof buffer, &got) == 0 && got > 0) {
      contents.append(reinterpret_cast<char*>(buffer), got);
    }
    EXPECT_EQ(0, host_->Close(handle));
    return contents;
  }
  uint16_t CreateVia(const std::string& dos_name) {
    int handle = -1;
    uint16_t error = host_->Create(dos_name, &handle);
    if (error == 0) {
      EXPECT_EQ(0, host_->Close(handle));
    }
    return error;
  }

  fs::path outside_;
  fs::path start_;
  std::unique_ptr<LinuxHost> host_;
};

TEST_F(KeptDirectoriesTest, LaterLooksFindWhatIsThereNow) {
  PutAt(start_ / "Comms" / "SerIO" / "PORT.TXT", "port");
  EXPECT_EQ("port", ReadVia("COMMS\\SERIO\\PORT.TXT"));
  // The copy lands beside its source, through the directories reached before.
  FileIdentity none;
  EXPECT_FALSE(host_->FindIdentity("COMMS\\SERIO\\PORT.NEW", &none));
  EXPECT_EQ(0, CreateVia("COMMS\\SERIO\\PORT.NEW"));
  EXPECT_TRUE(fs::exists(start_ / "Comms" / "SerIO" / "PORT.NEW"));
  FileIdentity copy;
  EXPECT_TRUE(host_->FindIdentity("comms\\serio\\port.new", &copy));
  // A file put into a directory already reached is found, in any letter case.
  PutAt(start_ / "Comms" / "SerIO" / "late.txt", "late");
  EXPECT_EQ("late", ReadVia("COMMS\\SERIO\\LATE.TXT"));
}

TEST_F(KeptDirectoriesTest, AReadThroughALinkedDirectoryOpensNoWayToCreate) {
  PutAt(outside_ / "TARGET", "OUTSIDE");
  fs::create_directory_symlink(outside_, start_ / "OUTDIR");
  EXPECT_EQ("OUTSIDE", ReadVia("OUTDIR\\TARGET"));
  EXPECT_EQ(kErrPathNotFound, CreateVia("OUTDIR\\ESCAPED.TXT"));
  EXPECT_EQ(kErrPathNotFound, CreateVia("outdir\\ESCAPED.TXT"));
  EXPECT_FALSE(fs::exists(outside_ / "ESCAPED.TXT"));
}

TEST_F(KeptDirectoriesTest, MoreDirectoriesThanAreKeptAllResolve) {
  for (int i = 0; i < 150; ++i) {
    PutAt(start_ / ("Dir" + std::to_string(i)) / "Sub" / "F.TXT", std::to_string(i));
  }
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 150; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", directory " + std::to_string(i));
      ASSERT_EQ(std::to_string(i), ReadVia("DIR" + std::to_string(i) + "\\SUB\\F.TXT"));
    }
  }
}

}  // namespace
}  // namespace foliweld
