#include "host/linux/linux_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "host/linux/linux_test_tree.h"
#include "support/small_disk.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

using test_support::OpenWatch;
using test_support::SmallDisk;

namespace fs = std::filesystem;

using LinuxHostTest = LinuxTreeTest;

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

// Lowers the limit on open descriptors to the lowest free one, so that every descriptor below
// it is taken and no further one can be had; `saved` receives the limit to put back.
void LimitDescriptorsToThoseInUse(rlimit* saved) {
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, saved));
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit low = *saved;
  low.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
}

TEST_F(LinuxHostTest, TooManyOpenFilesGives4) {
  Put("FILE.TXT", "file");
  rlimit saved;
  LimitDescriptorsToThoseInUse(&saved);
  if (HasFatalFailure()) return;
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

TEST_F(LinuxHostTest, FullDiskGives101) {
  SmallDisk disk(start_ / "FULL", "64k");
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();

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

TEST_F(LinuxHostTest, NationalLettersMatchThroughTheProgramsTable) {
  Put("\x81"
      "ber.txt",
      "u-umlaut");            // a small u with umlaut
  Put("\x84X.TXT", "small");  // a small and a capital a with umlaut, each spelt so
  Put("\x8EX.TXT", "capital");
  Put("\x82t.txt", "accented");
  Put("\x81"
      "bungen/Liste.txt",
      "list");
  // Images of 0x80 to 0xA5: unchanged but for the three that these names use.
  uint8_t images[38];
  for (int k = 0; k < 38; ++k) images[k] = static_cast<uint8_t>(0x80 + k);
  images[0x81 - 0x80] = 0x9A;
  images[0x84 - 0x80] = 0x8E;
  images[0x82 - 0x80] = 'E';
  struct Case {
    std::string name;
    std::string before;  // until the table is in use: a-z alone fold
    std::string after;
  };
  const Case cases[] = {
      {"\x9A"
       "BER.TXT",
       "error 2", "u-umlaut"},
      {"\x81"
       "BER.TXT",
       "u-umlaut", "u-umlaut"},
      {"\x8EX.TXT", "capital", "capital"},  // the same bytes win
      {"\x84X.TXT", "small", "small"},
      {"\x84x.txt", "small", "small"},  // else the first match in byte order
      {"ET.TXT", "error 2", "accented"},
      {"\x9A"
       "BUNGEN\\LISTE.TXT",
       "error 3", "list"},
  };
  for (bool table : {false, true}) {
    if (table) host_->UseUpcaseTable(images);
    for (const Case& c : cases) {
      SCOPED_TRACE((table ? "with the table: " : "without it: ") + c.name);
      EXPECT_EQ(table ? c.after : c.before, ReadVia(c.name));
    }
  }
  FileIdentity found;
  EXPECT_TRUE(
      host_->FindIdentity("\x9A"
                          "BER.TXT",
                          &found));
  // A create reaches the matching file; a new one is made under the name as given.
  ASSERT_EQ(0, WriteVia("\x9A"
                        "BER.TXT",
                        "rewritten"));
  ASSERT_EQ(0, WriteVia("\x9A"
                        "BUNGEN\\NEU.NEW",
                        "new"));
  EXPECT_EQ("rewritten", Get("\x81"
                             "ber.txt"));
  EXPECT_EQ((std::set<std::string>{"Liste.txt", "NEU.NEW"}), Entries("\x81"
                                                                     "bungen"));
  EXPECT_FALSE(fs::exists(start_ / "\x9A"
                                   "BER.TXT"));
}

// Permission bits of a path, as the mode word holds them.
unsigned ModeOf(const fs::path& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777u : 0u;
}

// The process's umask for a scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
  ~ScopedUmask() { umask(saved_); }

 private:
  mode_t saved_;
};

TEST_F(LinuxHostTest, ANewCopyTakesTheReadAndWriteBitsOfItsSourceAndItsOwnersLessTheUmask) {
  struct Case {
    unsigned source;
    mode_t umask;
    unsigned copy;
  };
  const Case cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0644, 022, 0644},
      {0755, 022, 0644},                                         // only read and write bits
      {0444, 022, 0644}, {0400, 022, 0600}, {0000, 022, 0600},   // the owner's always
      {0666, 027, 0640}, {0644, 077, 0600}, {0444, 0222, 0444},  // the umask has the last word
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("source " + std::to_string(c.source) + ", umask " + std::to_string(c.umask));
    ScopedUmask mask(c.umask);
    const std::string source = "S" + std::to_string(i) + ".TXT";
    const std::string copy = "S" + std::to_string(i++) + ".NEW";
    Put(source, "text");
    fs::permissions(start_ / source, static_cast<fs::perms>(c.source));
    int in = -1, out = -1;
    ASSERT_EQ(0, host_->OpenRead(source, &in));
    ASSERT_EQ(0, host_->Create(copy, in, &out));
    EXPECT_EQ(0, host_->Close(out));
    EXPECT_EQ(0, host_->Close(in));
    EXPECT_EQ(c.copy, ModeOf(start_ / copy));
  }
  ScopedUmask mask(022);
  ASSERT_EQ(0, WriteVia("PLAIN.NEW", ""));  // made like no file: read and write for all
  EXPECT_EQ(0644u, ModeOf(start_ / "PLAIN.NEW"));
}

TEST_F(LinuxHostTest, AnExistingCopyIsTruncatedInPlaceUnlessOtherNamesLinkToItOrItIsReadOnly) {
  ScopedUmask mask(022);
  Put("S.TXT", "source");
  fs::permissions(start_ / "S.TXT", static_cast<fs::perms>(0640));
  Put("KEPT.NEW", "old copy");
  fs::permissions(start_ / "KEPT.NEW", static_cast<fs::perms>(0604));
  Put("Locked.new", "a copy its owner may not write");
  fs::permissions(start_ / "Locked.new", static_cast<fs::perms>(0444));
  PutAt(outside_ / "OTHER", "other name's content");
  fs::create_hard_link(outside_ / "OTHER", start_ / "LINKED.NEW");
  Put("INSIDE.TXT", "a second name inside");
  fs::create_hard_link(start_ / "INSIDE.TXT", start_ / "Twice.New");
  struct stat before;
  ASSERT_EQ(0, stat((start_ / "KEPT.NEW").c_str(), &before));

  int in = -1;
  ASSERT_EQ(0, host_->OpenRead("S.TXT", &in));
  for (const char* copy : {"KEPT.NEW", "LINKED.NEW", "TWICE.NEW", "LOCKED.NEW"}) {
    SCOPED_TRACE(copy);
    int out = -1;
    ASSERT_EQ(0, host_->Create(copy, in, &out));
    const std::string text = std::string("copy ") + copy;
    EXPECT_EQ(0, host_->Write(out, reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<uint32_t>(text.size())));
    EXPECT_EQ(0, host_->Close(out));
  }
  EXPECT_EQ(0, host_->Close(in));

  // Truncated in place: the same file, its own mode kept.
  struct stat after;
  ASSERT_EQ(0, stat((start_ / "KEPT.NEW").c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(0604u, ModeOf(start_ / "KEPT.NEW"));
  EXPECT_EQ("copy KEPT.NEW", Get("KEPT.NEW"));
  // Replaced: a new file under the same name, made like the source; the other names keep theirs.
  EXPECT_EQ("copy LINKED.NEW", Get("LINKED.NEW"));
  EXPECT_EQ("other name's content", GetAt(outside_ / "OTHER"));
  EXPECT_EQ(1u, fs::hard_link_count(outside_ / "OTHER"));
  EXPECT_EQ(0640u, ModeOf(start_ / "LINKED.NEW"));
  EXPECT_EQ("copy TWICE.NEW", Get("Twice.New"));
  EXPECT_EQ("a second name inside", Get("INSIDE.TXT"));
  // Replaced as well, by its mode alone (root could write it anyway): made like the source.
  EXPECT_EQ(0640u, ModeOf(start_ / "Locked.new"));
  EXPECT_EQ("copy LOCKED.NEW", Get("Locked.new"));
  EXPECT_EQ((std::set<std::string>{"INSIDE.TXT", "KEPT.NEW", "LINKED.NEW", "Locked.new", "S.TXT",
                                   "Twice.New"}),
            Entries());
}

TEST_F(LinuxHostTest, ACopyJustCreatedIsFoundByEveryName) {
  Put("A.TXT", "a");
  Put("Sub/A.TXT", "sub a");
  fs::create_directory(start_ / "SUB.X");
  FileIdentity identity;
  for (const char* copy : {"A.NEW", "SUB\\A.NEW"}) {
    SCOPED_TRACE(copy);
    EXPECT_FALSE(host_->FindIdentity(copy, &identity));  // the check before the create
    ASSERT_EQ(0, WriteVia(copy, std::string("copy of ") + copy));
  }
  EXPECT_EQ("copy of A.NEW", ReadVia("A.NEW"));
  EXPECT_EQ("copy of A.NEW", ReadVia("a.new"));
  EXPECT_EQ("copy of SUB\\A.NEW", ReadVia("sub.x/../sub/a.new"));
  EXPECT_TRUE(host_->FindIdentity("C:\\SUB\\A.NEW", &identity));
}

// Root's power to pass over permission bits, laid down for a scope, so that the host meets the
// bits as another user would (root owns the files, so their owner's bits apply).
class WithoutOverridingRights {
 public:
  WithoutOverridingRights() {
    if (geteuid() != 0 || syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~WithoutOverridingRights() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }
  bool active() const { return active_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool active_ = false;
};

TEST_F(LinuxHostTest, DirectoriesThatMayNotBeListedOrEnteredGiveAccessDenied) {
  Put("COMV.TXT", "top");
  Put("Mixed.txt", "mixed");
  Put("OPEN/A.TXT", "open a");
  Put("OPEN/lower.txt", "lower");
  Put("SEARCH/A.TXT", "search a");  // may be searched only: exact names are served
  Put("SEARCH/lower.txt", "unseen");
  Put("NOENTER/A.TXT", "not to be reached");  // may be listed but not entered
  Put("NONE/A.TXT", "not to be reached");     // neither
  Put("SEARCH/Inner/A.TXT", "inner a");
  fs::permissions(start_ / "SEARCH", static_cast<fs::perms>(0311));
  fs::permissions(start_ / "NOENTER", static_cast<fs::perms>(0600));
  fs::permissions(start_ / "NONE", static_cast<fs::perms>(0000));
  WithoutOverridingRights rights;
  if (!rights.active()) GTEST_SKIP() << "permission bits cannot be met here: not root";
  struct Case {
    std::string name;
    std::string read;  // what a read gives
    uint16_t create;   // what a create of the name gives
  };
  const Case cases[] = {
      {"OPEN\\A.TXT", "open a", 0},
      {"OPEN\\LOWER.TXT", "lower", 0},
      {"SEARCH\\A.TXT", "search a", 0},
      {"SEARCH\\LOWER.TXT", "error 5", kErrAccessDenied},  // a case variant may exist unseen
      {"SEARCH\\A.NEW", "error 5", kErrAccessDenied},
      {"SEARCH\\INNER\\A.TXT", "error 5", kErrAccessDenied},
      {"NOENTER\\A.TXT", "error 5", kErrAccessDenied},
      {"NOENTER\\B.TXT", "error 2", kErrAccessDenied},  // its listing shows no such file
      {"NONE\\A.TXT", "error 5", kErrAccessDenied},
  };
  for (bool restarted : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (restarted ? ", again" : ""));
      EXPECT_EQ(c.read, ReadVia(c.name));
      FileIdentity identity;
      EXPECT_EQ(c.read.rfind("error", 0) != 0, host_->FindIdentity(c.name, &identity));
      if (c.create != 0) {
        EXPECT_EQ(c.create, WriteVia(c.name, "written"));
      }
    }
    StartHost();  // the same from a fresh start, with nothing kept
  }

  // A start directory that may be searched only: its exact names are read, and nothing can be
  // created there, since a case variant of the name could exist unseen.
  fs::permissions(start_, static_cast<fs::perms>(0311));
  StartHost();
  EXPECT_EQ("top", ReadVia("COMV.TXT"));
  EXPECT_EQ("open a", ReadVia("OPEN\\A.TXT"));
  EXPECT_EQ("error 5", ReadVia("MIXED.TXT"));
  FileIdentity identity;
  EXPECT_FALSE(host_->FindIdentity("COMV.NEW", &identity));
  EXPECT_EQ(kErrAccessDenied, WriteVia("COMV.NEW", "copy"));
  EXPECT_FALSE(fs::exists(start_ / "COMV.NEW"));
}

TEST_F(LinuxHostTest, SpecialFilesAreRefusedWithoutBeingOpened) {
  ASSERT_EQ(0, mkfifo((start_ / "PIPE.TXT").c_str(), 0644));
  fs::create_symlink("PIPE.TXT", start_ / "TOPIPE.TXT");
  ASSERT_EQ(0, mkfifo((start_ / "PIPE.NEW").c_str(), 0644));
  const bool device = mknod((start_ / "NULL.DEV").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (device) fs::create_symlink("NULL.DEV", start_ / "TONULL.TXT");
  OpenWatch watch;
  watch.Watch(start_ / "PIPE.TXT");
  watch.Watch(start_ / "PIPE.NEW");
  if (device) watch.Watch(start_ / "NULL.DEV");
  struct Case {
    bool create;
    const char* name;
  };
  std::vector<Case> cases = {
      {false, "PIPE.TXT"}, {false, "TOPIPE.TXT"}, {true, "PIPE.NEW"}, {true, "TOPIPE.TXT"}};
  if (device) {
    cases.push_back({false, "NULL.DEV"});
    cases.push_back({false, "TONULL.TXT"});
    cases.push_back({true, "NULL.DEV"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE((c.create ? "create " : "open ") + std::string(c.name));
    int handle = -1;
    EXPECT_EQ(kErrAccessDenied, c.create ? host_->Create(c.name, kNoHandle, &handle)
                                         : host_->OpenRead(c.name, &handle));
    EXPECT_FALSE(watch.Opened());
  }
  Put("REAL.TXT", "real");
  watch.Watch(start_ / "REAL.TXT");
  EXPECT_EQ("real", ReadVia("REAL.TXT"));
  EXPECT_TRUE(watch.Opened());  // the watch does see opens
}

TEST_F(LinuxHostTest, KeptDirectoriesNeverMakeAnOpenFail) {
  auto numbered = [](const char* prefix, int i, const char* suffix = "") {
    std::string text = prefix;
    text += std::to_string(i);
    text += suffix;
    return text;
  };
  for (int i = 0; i < 12; ++i) Put(numbered("Dir", i, "/F.TXT"), numbered("f", i));
  // Directories reached and kept, and two files open as a run has them.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(numbered("f", i), ReadVia(numbered("DIR", i, "\\F.TXT")));
  }
  int in = -1, out = -1;
  ASSERT_EQ(0, host_->OpenRead("DIR0\\F.TXT", &in));
  ASSERT_EQ(0, host_->Create("DIR0\\F.NEW", in, &out));
  // No descriptor is free but those that the host keeps for speed.
  rlimit saved;
  LimitDescriptorsToThoseInUse(&saved);
  if (HasFatalFailure()) return;
  std::string read = ReadVia("DIR10\\F.TXT");
  FileIdentity identity;
  const bool found = host_->FindIdentity("DIR11\\F.TXT", &identity);
  const uint16_t created = WriteVia("DIR11\\F.NEW", "new");
  std::string read_again = ReadVia("DIR3\\F.TXT");
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
  EXPECT_EQ("f10", read);
  EXPECT_TRUE(found);
  EXPECT_EQ(0, created);
  EXPECT_EQ("f3", read_again);
  EXPECT_EQ(0, host_->Close(out));
  EXPECT_EQ(0, host_->Close(in));
  EXPECT_EQ("new", Get("Dir11/F.NEW"));
}

TEST_F(LinuxHostTest, AWritePastTheFileSizeLimitGives101) {
  rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  rlimit low = saved;
  low.rlim_cur = 1000;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &low));
  const uint16_t error = WriteVia("BIG.NEW", std::string(4000, 'b'));
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));
  EXPECT_EQ(kErrDiskFull, error);
  EXPECT_EQ(1000u, fs::file_size(start_ / "BIG.NEW"));
}

// The host keeps each directory's listing for the run. What another process changes meanwhile is
// met where it decides an answer: a read that would find no such file, and a create that meets a
// file where the listing has none, or none where it has one.
TEST_F(LinuxHostTest, AChangeByAnotherProcessIsMetWhereItDecidesTheAnswer) {
  Put("Sub/A.TXT", "exact");
  Put("Sub/a.txt", "variant");
  Put("Sub/old.new", "an old copy");
  EXPECT_EQ("exact", ReadVia("SUB\\A.TXT"));  // the listing is kept from here on

  Put("Sub/Late.txt", "late");
  EXPECT_EQ("late", ReadVia("sub\\LATE.TXT"));
  fs::remove(start_ / "Sub" / "A.TXT");
  EXPECT_EQ("variant", ReadVia("SUB\\A.TXT"));
  fs::remove(start_ / "Sub" / "Late.txt");
  EXPECT_EQ("error 2", ReadVia("SUB\\LATE.TXT"));

  Put("Sub/COPY.NEW", "made by another");
  ASSERT_EQ(0, WriteVia("SUB\\COPY.NEW", "mine"));  // the same bytes: that file is rewritten
  fs::remove(start_ / "Sub" / "old.new");
  ASSERT_EQ(0, WriteVia("SUB\\OLD.NEW", "new"));  // gone: made anew under the name given
  EXPECT_EQ((std::set<std::string>{"COPY.NEW", "OLD.NEW", "a.txt"}), Entries("Sub"));
  EXPECT_EQ("mine", Get("Sub/COPY.NEW"));
  EXPECT_EQ("new", Get("Sub/OLD.NEW"));
}

TEST_F(LinuxHostTest, ADirectoryOfAnySizeIsKeptWhole) {
  // More names than a fixed store could hold.
  fs::create_directory(start_ / "Big");
  for (int i = 0; i < 12000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d-with-a-longer-name.txt", i);
    std::ofstream(start_ / "Big" / name) << i;
  }
  Put("Big/F04319-WITH-A-LONGER-NAME.TXT", "the same bytes");
  for (int i = 0; i < 12000; i += 7) {
    char name[48];
    std::snprintf(name, sizeof name, "BIG\\F%05d-WITH-A-LONGER-NAME.TXT", i);
    ASSERT_EQ(i == 4319 ? "the same bytes" : std::to_string(i), ReadVia(name)) << name;
  }
  EXPECT_EQ("4319", ReadVia("BIG\\f04319-with-a-longer-name.txt"));  // the same bytes win
  FileIdentity identity;
  EXPECT_FALSE(host_->FindIdentity("BIG\\F12000-WITH-A-LONGER-NAME.TXT", &identity));
  ASSERT_EQ(0, WriteVia("BIG\\COPY.NEW", "copy"));
  EXPECT_EQ("copy", ReadVia("big\\copy.new"));
  EXPECT_TRUE(host_->FindIdentity("BIG\\COPY.NEW", &identity));
}

// --- The path on disk, the start directory, files named by the user, the console, the stack ---

TEST_F(LinuxHostTest, TheLastOpenIsNamedByItsPathAsSpeltOnDisk) {
  Put("Sub/Deeper/Intro.txt", "intro");
  Put("Sub/Deeper/Other.txt", "other");
  struct Case {
    const char* dos_name;
    const char* path;
  };
  const Case cases[] = {
      {"SUB\\DEEPER\\INTRO.TXT", "Sub/Deeper/Intro.txt"},
      {"c:\\sub\\..\\sub\\deeper\\other.txt", "Sub/Deeper/Other.txt"},
      {"sub/deeper/intro.txt", "Sub/Deeper/Intro.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_name);
    int handle = -1;
    ASSERT_EQ(0, host_->OpenRead(c.dos_name, &handle));
    EXPECT_EQ(c.path, host_->PathOfLastOpen());
    EXPECT_EQ(0, host_->Close(handle));
  }
  // A copy made beside a source: the check and the create start where the open's walk ended.
  int source = -1;
  ASSERT_EQ(0, host_->OpenRead("SUB\\DEEPER\\INTRO.TXT", &source));
  FileIdentity identity;
  EXPECT_FALSE(host_->FindIdentity("SUB\\DEEPER\\INTRO.NEW", &identity));
  int copy = -1;
  ASSERT_EQ(0, host_->Create("SUB\\DEEPER\\INTRO.NEW", source, &copy));
  EXPECT_EQ("Sub/Deeper/INTRO.NEW", host_->PathOfLastOpen());
  EXPECT_EQ(0, host_->Close(copy));
  EXPECT_EQ(0, host_->Close(source));
  // A failed open leaves the path of the last one that succeeded.
  int none = -1;
  EXPECT_EQ(kErrFileNotFound, host_->OpenRead("SUB\\MISSING.TXT", &none));
  EXPECT_EQ("Sub/Deeper/INTRO.NEW", host_->PathOfLastOpen());
}

TEST_F(LinuxHostTest, TheConsoleIsAFileOnlyWhenStandardOutputIsARegularFile) {
  Put("OUT.TXT", "");
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  const int file = open((start_ / "OUT.TXT").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  ASSERT_GE(dup2(file, STDOUT_FILENO), 0);
  FileIdentity console;
  const bool is_file = host_->ConsoleFile(&console);
  int pipe_ends[2];
  ASSERT_EQ(0, pipe(pipe_ends));
  ASSERT_GE(dup2(pipe_ends[1], STDOUT_FILENO), 0);
  FileIdentity ignored;
  const bool pipe_is_file = host_->ConsoleFile(&ignored);
  dup2(saved, STDOUT_FILENO);
  for (int fd : {saved, file, pipe_ends[0], pipe_ends[1]}) close(fd);
  EXPECT_TRUE(is_file);
  EXPECT_FALSE(pipe_is_file);
  FileIdentity out;
  ASSERT_TRUE(host_->FindIdentity("OUT.TXT", &out));
  EXPECT_EQ(out, console);
}

}  // namespace
}  // namespace foliweld
