#include "host/linux_host.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace foliweld {
namespace {

namespace fs = std::filesystem;

// A temporary directory holding "start", the directory in which the host is started (its drive
// C:), so that files can be put beside the start directory too, where no DOS name may reach.
class LinuxHostTest : public ::testing::Test {
 protected:
  LinuxHostTest() {
    std::string pattern = (fs::temp_directory_path() / "linuxhost-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    outside_ = pattern;
    start_ = outside_ / "start";
    fs::create_directory(start_);
    const fs::path previous = fs::current_path();
    fs::current_path(start_);
    host_ = std::make_unique<LinuxHost>();
    fs::current_path(previous);
  }
  ~LinuxHostTest() override {
    host_.reset();
    fs::remove_all(outside_);
  }

  static void PutAt(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }
  static std::string GetAt(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void Put(const std::string& name, const std::string& contents) { PutAt(start_ / name, contents); }
  std::string Get(const std::string& name) { return GetAt(start_ / name); }
  // The names of the entries of a directory below the start directory.
  std::set<std::string> Entries(const std::string& dir = "") {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(start_ / dir)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Opens dos_name and reads all of it: its contents, or "error N".
  std::string ReadVia(const std::string& dos_name) {
    int handle = -1;
    uint16_t error = host_->OpenRead(dos_name, &handle);
    if (error != 0) return "error " + std::to_string(error);
    std::string contents;
    uint8_t buffer[100];
    uint32_t got = 0;
    while ((error = host_->Read(handle, buffer, sizeof buffer, &got)) == 0 && got > 0) {
      contents.append(reinterpret_cast<char*>(buffer), got);
    }
    EXPECT_EQ(0, host_->Close(handle));
    return error == 0 ? contents : "read error " + std::to_string(error);
  }
  // Creates dos_name and writes contents into it; answers the first error, 0 when none.
  uint16_t WriteVia(const std::string& dos_name, const std::string& contents) {
    int handle = -1;
    uint16_t error = host_->Create(dos_name, kNoHandle, &handle);
    if (error != 0) return error;
    error = host_->Write(handle, reinterpret_cast<const uint8_t*>(contents.data()),
                         static_cast<uint32_t>(contents.size()));
    uint16_t closed = host_->Close(handle);
    return error != 0 ? error : closed;
  }

  fs::path outside_;
  fs::path start_;
  std::unique_ptr<LinuxHost> host_;
};

TEST_F(LinuxHostTest, FailedOpensAndCreatesGiveDosErrorNumbers) {
  Put("FILE.TXT", "file");
  Put("SUB/MORE.TXT", "more");
  const std::string long_name(300, 'L');
  struct Case {
    bool create;
    std::string name;
    uint16_t expected;
  };
  const Case cases[] = {
      {false, "FILE.TXT", 0},
      {false, "C:FILE.TXT", 0},
      {false, "c:\\sub\\more.txt", 0},
      {false, "MISSING.TXT", kErrFileNotFound},
      {false, "SUB\\MISSING.TXT", kErrFileNotFound},
      {false, "NODIR\\FILE.TXT", kErrPathNotFound},
      {false, "FILE.TXT\\X", kErrPathNotFound},  // a file is no directory
      {false, "D:FILE.TXT", kErrPathNotFound},   // only drive C: exists
      {false, "d:\\FILE.TXT", kErrPathNotFound},
      {false, long_name, kErrPathNotFound},
      {false, "SUB", kErrAccessDenied},  // a directory opened as a file
      {false, "SUB\\", kErrAccessDenied},
      {false, "C:\\", kErrAccessDenied},
      {true, "NODIR\\NEW.TXT", kErrPathNotFound},
      {true, "FILE.TXT\\NEW.TXT", kErrPathNotFound},
      {true, "D:NEW.TXT", kErrPathNotFound},
      {true, "Q:\\NEW.TXT", kErrPathNotFound},
      {true, long_name, kErrPathNotFound},
      {true, "SUB", kErrAccessDenied},  // create over a directory
      {true, "C:\\", kErrAccessDenied},
      {true, ".", kErrAccessDenied},
  };
  const std::set<std::string> before = Entries();
  for (const Case& c : cases) {
    SCOPED_TRACE((c.create ? "create " : "open ") + c.name.substr(0, 40));
    int handle = -1;
    const uint16_t error =
        c.create ? host_->Create(c.name, kNoHandle, &handle) : host_->OpenRead(c.name, &handle);
    EXPECT_EQ(c.expected, error);
    if (error == 0) {
      EXPECT_EQ(0, host_->Close(handle));
    }
  }
  // No failed create left anything behind.
  EXPECT_EQ(before, Entries());
  EXPECT_EQ((std::set<std::string>{"MORE.TXT"}), Entries("SUB"));
}

TEST_F(LinuxHostTest, FailedReadWriteAndCloseGiveDosErrorNumbers) {
  Put("FILE.TXT", "file");
  int reading = -1;
  ASSERT_EQ(0, host_->OpenRead("FILE.TXT", &reading));
  const uint8_t byte = 'x';
  EXPECT_EQ(kErrWriteFault, host_->Write(reading, &byte, 1));
  EXPECT_EQ(0, host_->Close(reading));
  EXPECT_EQ(kErrWriteFault, host_->Close(reading));  // no longer open

  int writing = -1;
  ASSERT_EQ(0, host_->Create("OUT.TXT", kNoHandle, &writing));
  uint8_t buffer[8];
  uint32_t got = 99;
  EXPECT_EQ(kErrReadFault, host_->Read(writing, buffer, sizeof buffer, &got));
  EXPECT_EQ(0, host_->Close(writing));
  EXPECT_EQ("file", Get("FILE.TXT"));
}

TEST_F(LinuxHostTest, TooManyOpenFilesGives4) {
  Put("FILE.TXT", "file");
  rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  // Every descriptor below the lowest free one is taken: no further one can be had.
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
  int handle = -1;
  const uint16_t open_error = host_->OpenRead("FILE.TXT", &handle);
  const uint16_t create_error = host_->Create("NEW.TXT", kNoHandle, &handle);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
  EXPECT_EQ(kErrTooManyOpenFiles, open_error);
  EXPECT_EQ(kErrTooManyOpenFiles, create_error);
  EXPECT_FALSE(fs::exists(start_ / "NEW.TXT"));
}

TEST_F(LinuxHostTest, OnlyDriveCExistsAndItsCurrentDirectoryIsTheRoot) {
  EXPECT_EQ('C', host_->CurrentDrive());
  char dir[64];
  uint8_t length = 99;
  EXPECT_TRUE(host_->CurrentDirectory(3, dir, &length));
  EXPECT_EQ(0, length);
  for (uint8_t drive : {0, 1, 2, 4, 17, 26}) {
    SCOPED_TRACE(static_cast<int>(drive));
    EXPECT_FALSE(host_->CurrentDirectory(drive, dir, &length));
  }
}

TEST_F(LinuxHostTest, NamesNeverClimbOutOfTheStartDirectory) {
  PutAt(outside_ / "X", "OUTSIDE");
  Put("X", "INSIDE");
  fs::create_directory(start_ / "A");
  const std::string names[] = {
      "..\\..\\X",        "\\..\\X", "A/../../X",          "C:..\\X", "..\\X", "C:\\..\\..\\..\\X",
      "A\\..\\..\\..\\X", "/../X",   "A\\.\\..\\..\\.\\X",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ("INSIDE", ReadVia(name));
    ASSERT_EQ(0, WriteVia(name, "WRITTEN " + name));
    EXPECT_EQ("WRITTEN " + name, Get("X"));
    EXPECT_EQ("OUTSIDE", GetAt(outside_ / "X"));
    ASSERT_EQ(0, WriteVia(name, "INSIDE"));
  }
  // A new file is created inside too.
  ASSERT_EQ(0, WriteVia("..\\..\\FRESH", "fresh"));
  EXPECT_EQ("fresh", Get("FRESH"));
  EXPECT_EQ((std::set<std::string>{"X", "start"}), [this] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }());
}

TEST_F(LinuxHostTest, UpperCaseNamesFindMixedCaseEntries) {
  Put("Sub/Inner/More.txt", "more");
  // Three entries that differ only in letter case, made in an order unlike their byte order.
  Put("caSE.TXT", "third");
  Put("Case.txt", "first");
  Put("cAse.txt", "second");
  Put("\x82t.txt", "accented");
  Put("a{b}.txt", "braces");
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"SUB\\INNER\\MORE.TXT", "more"},
      {"sub/inner/more.txt", "more"},
      {"C:\\sUb\\INNER/mORE.tXT", "more"},
      {"CASE.TXT", "first"},  // no entry has these bytes: the first match in byte order
      {"case.txt", "first"},
      {"caSE.TXT", "third"},  // the entry with the same bytes wins
      {"cAse.txt", "second"},
      {"\x82T.TXT", "accented"},
      {"\x90T.TXT", "error 2"},  // bytes other than a-z compare exactly
      {"A{B}.TXT", "braces"},
      {"A[B].TXT", "error 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, ReadVia(c.name));
  }

  FileIdentity opened;
  int handle = -1;
  ASSERT_EQ(0, host_->OpenRead("sub\\inner\\more.txt", &handle));
  opened = host_->IdentityOf(handle);
  EXPECT_EQ(0, host_->Close(handle));
  FileIdentity found;
  ASSERT_TRUE(host_->FindIdentity("SUB\\INNER\\MORE.TXT", &found));
  EXPECT_EQ(opened, found);
  EXPECT_FALSE(host_->FindIdentity("SUB\\INNER\\LESS.TXT", &found));
  EXPECT_FALSE(host_->FindIdentity("D:\\SUB\\INNER\\MORE.TXT", &found));
}

TEST_F(LinuxHostTest, CreateUsesTheNameAsGivenOrTheEntryThatMatches) {
  Put("Sub/Inner/Keep.txt", "keep");
  Put("Report.txt", std::string(500, 'o'));

  ASSERT_EQ(0, WriteVia("NEW.TXT", "one"));
  ASSERT_EQ(0, WriteVia("Mixed.New", "two"));
  ASSERT_EQ(0, WriteVia("sub\\INNER\\NEWONE.TXT", "three"));
  ASSERT_EQ(0, WriteVia("REPORT.TXT", "new"));

  EXPECT_EQ((std::set<std::string>{"Mixed.New", "NEW.TXT", "Report.txt", "Sub"}), Entries());
  EXPECT_EQ((std::set<std::string>{"Inner"}), Entries("Sub"));
  EXPECT_EQ((std::set<std::string>{"Keep.txt", "NEWONE.TXT"}), Entries("Sub/Inner"));
  EXPECT_EQ("one", Get("NEW.TXT"));
  EXPECT_EQ("two", Get("Mixed.New"));
  EXPECT_EQ("three", Get("Sub/Inner/NEWONE.TXT"));
  EXPECT_EQ("new", Get("Report.txt"));  // truncated, then written
}

TEST_F(LinuxHostTest, SymbolicLinksNeverLetACreateWriteOutside) {
  PutAt(outside_ / "TARGET", "OUTSIDE");
  fs::create_symlink(outside_ / "TARGET", start_ / "EVIL");
  fs::create_symlink(outside_ / "NOTYET", start_ / "DANGLING");
  fs::create_directory_symlink(outside_, start_ / "OUTDIR");
  struct Case {
    std::string name;
    uint16_t expected;
  };
  const Case cases[] = {
      {"EVIL", kErrAccessDenied},
      {"evil", kErrAccessDenied},  // found without regard to case, refused all the same
      {"DANGLING", kErrAccessDenied},
      {"OUTDIR\\TARGET", kErrPathNotFound},
      {"OUTDIR\\NOTYET", kErrPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, WriteVia(c.name, "ESCAPED"));
  }
  EXPECT_EQ("OUTSIDE", GetAt(outside_ / "TARGET"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(outside_ / "NOTYET")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(start_ / "EVIL")));

  // Reading follows a link to a regular file.
  Put("REAL.TXT", "real");
  fs::create_symlink("REAL.TXT", start_ / "ALIAS");
  EXPECT_EQ("real", ReadVia("ALIAS"));
}

// A tmpfs of 64 KiB mounted below the start directory, unmounted whatever happens.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& dir) : dir_(dir) {
    fs::create_directory(dir_);
    if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_ && umount(dir_.c_str()) != 0) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
  std::string error_;
};

TEST_F(LinuxHostTest, FullDiskGives101) {
  SmallDisk disk(start_ / "FULL");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error();

  // Whole blocks until the disk is full: the write that finds no room answers 101.
  const std::string block(16384, 'b');
  int handle = -1;
  ASSERT_EQ(0, host_->Create("FULL\\BLOCKS.DAT", kNoHandle, &handle));
  uint16_t error = 0;
  int written = 0;
  for (; written < 16 && error == 0; ++written) {
    error = host_->Write(handle, reinterpret_cast<const uint8_t*>(block.data()), 16384);
  }
  EXPECT_EQ(0, host_->Close(handle));
  EXPECT_EQ(kErrDiskFull, error);
  EXPECT_GT(written, 1);  // some blocks did fit
  EXPECT_LT(written, 16);

  // One write larger than the disk is accepted only in part: 101 as well.
  fs::remove(start_ / "FULL" / "BLOCKS.DAT");
  EXPECT_EQ(kErrDiskFull, WriteVia("FULL\\ONE.DAT", std::string(200000, 'o')));
  fs::remove(start_ / "FULL" / "ONE.DAT");
}

// The host keeps the directories it has reached open for the run. What it finds must stay what
// a fresh look would find: the same entries, the contents of a directory as they are now, no
// create through a linked directory that a read went through, and any number of directories.
TEST_F(LinuxHostTest, LaterLooksFindWhatIsThereNow) {
  PutAt(start_ / "Comms" / "SerIO" / "PORT.TXT", "port");
  EXPECT_EQ("port", ReadVia("COMMS\\SERIO\\PORT.TXT"));
  // The copy lands beside its source, through the directories reached before.
  FileIdentity none;
  EXPECT_FALSE(host_->FindIdentity("COMMS\\SERIO\\PORT.NEW", &none));
  EXPECT_EQ(0, WriteVia("COMMS\\SERIO\\PORT.NEW", ""));
  EXPECT_TRUE(fs::exists(start_ / "Comms" / "SerIO" / "PORT.NEW"));
  FileIdentity copy;
  EXPECT_TRUE(host_->FindIdentity("comms\\serio\\port.new", &copy));
  // A file put into a directory already reached is found, in any letter case.
  PutAt(start_ / "Comms" / "SerIO" / "late.txt", "late");
  EXPECT_EQ("late", ReadVia("COMMS\\SERIO\\LATE.TXT"));
}

TEST_F(LinuxHostTest, AReadThroughALinkedDirectoryOpensNoWayToCreate) {
  PutAt(outside_ / "TARGET", "OUTSIDE");
  fs::create_directory_symlink(outside_, start_ / "OUTDIR");
  EXPECT_EQ("OUTSIDE", ReadVia("OUTDIR\\TARGET"));
  EXPECT_EQ(kErrPathNotFound, WriteVia("OUTDIR\\ESCAPED.TXT", ""));
  EXPECT_EQ(kErrPathNotFound, WriteVia("outdir\\ESCAPED.TXT", ""));
  EXPECT_FALSE(fs::exists(outside_ / "ESCAPED.TXT"));
}

TEST_F(LinuxHostTest, MoreDirectoriesThanAreKeptAllResolve) {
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
