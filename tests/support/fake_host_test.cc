#include "support/fake_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/fake_system.h"

namespace foliweld {
namespace {

// Opens name and reads all of it: its contents, or "error N".
std::string ReadVia(FakeHost& host, const std::string& name) {
  int handle = -1;
  uint16_t error = host.OpenRead(name, &handle);
  if (error != 0) return "error " + std::to_string(error);
  std::string contents;
  uint8_t buffer[64];
  uint32_t got = 0;
  while (host.Read(handle, buffer, sizeof buffer, &got) == 0 && got > 0) {
    contents.append(reinterpret_cast<char*>(buffer), got);
  }
  host.Close(handle);
  return contents;
}

// The fake matches national letters as the real host does, so that runs on it reach the files
// that a run on the disk would.
TEST(FakeHostTest, NationalLettersMatchThroughTheProgramsTable) {
  FakeHost host;
  host.AddFile(
      "\x81"
      "BER.TXT",
      "u-umlaut");
  host.AddFile("\x8EX.TXT", "capital");
  host.AddFile("\xA0X.TXT", "other");
  uint8_t images[38];
  for (int k = 0; k < 38; ++k) images[k] = static_cast<uint8_t>(0x80 + k);
  images[0x81 - 0x80] = 0x9A;
  images[0x84 - 0x80] = 0x8E;
  images[0xA0 - 0x80] = 0x8E;
  struct Case {
    std::string name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"\x9A"
       "BER.TXT",
       "error 2", "u-umlaut"},
      {"c:\\\x81"
       "ber.txt",
       "u-umlaut", "u-umlaut"},
      {"\xA0X.TXT", "other", "other"},      // the same bytes win
      {"\x84X.TXT", "error 2", "capital"},  // else the first match in byte order
  };
  for (bool table : {false, true}) {
    if (table) host.UseUpcaseTable(images);
    for (const Case& c : cases) {
      SCOPED_TRACE((table ? "with the table: " : "without it: ") + c.name);
      EXPECT_EQ(table ? c.after : c.before, ReadVia(host, c.name));
    }
  }
  FileIdentity found;
  EXPECT_TRUE(host.FindIdentity("\x84X.TXT", &found));
  // A create reaches the file that matches; a new one is kept under the name as given.
  int handle = -1;
  ASSERT_EQ(0, host.Create("\x9A"
                           "BER.TXT",
                           kNoHandle, &handle));
  EXPECT_EQ(0, host.Close(handle));
  EXPECT_EQ("", host.FileContents("\x81"
                                  "BER.TXT"));
  EXPECT_FALSE(
      host.HasFile("\x9A"
                   "BER.TXT"));
  ASSERT_EQ(0, host.Create("\x9A"
                           "BER.NEW",
                           kNoHandle, &handle));
  EXPECT_EQ(0, host.Close(handle));
  EXPECT_TRUE(
      host.HasFile("\x9A"
                   "BER.NEW"));
}

// Names are taken apart by the host's name rules: from the drive's current directory unless they
// start at the root, ".." one component up, cut at a NUL, and no place for too many components.
TEST(FakeHostTest, NamesAreFormedByTheHostsNameRules) {
  FakeHost host;
  host.SetDirectory('C', "WORK\\SUB");
  host.SetDirectory('D', "");
  struct Case {
    std::string name;
    std::string full;
  };
  const Case cases[] = {
      {"a.txt", "C:\\WORK\\SUB\\A.TXT"},
      {"..\\a.txt", "C:\\WORK\\A.TXT"},
      {"../../../a.txt", "C:\\A.TXT"},
      {"\\a.txt", "C:\\A.TXT"},
      {"/docs//./a.txt", "C:\\DOCS\\A.TXT"},
      {"d:x\\y", "D:\\X\\Y"},
      {"c:", "C:\\WORK\\SUB"},
      {"C:\\", "C:\\"},
      {std::string("A.TXT\0.NEW", 10), "C:\\WORK\\SUB\\A.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(c.full, host.FullName(c.name));
  }

  std::string deep = "\\";
  for (size_t i = 1; i < DosComponents::kMax; ++i) deep += "D\\";  // and a file: 128 components
  host.AddFile(deep + "A", "deep");
  EXPECT_EQ("deep", ReadVia(host, deep + "A"));
  EXPECT_EQ("", host.FullName(deep + "D\\A"));
  EXPECT_EQ("error 3", ReadVia(host, deep + "D\\A"));
  EXPECT_EQ("error 3", ReadVia(host, "E:\\A"));
}

// The log holds every operation with what it carried and answered.
TEST(FakeHostTest, TheLogRecordsEveryOperation) {
  FakeHost host;
  host.AddFile("IN.TXT", "abc");
  int in = -1;
  int out = -1;
  uint8_t buffer[8];
  uint32_t got = 0;
  uint8_t image = 0;
  ASSERT_EQ(0, host.OpenRead("in.txt", &in));
  ASSERT_EQ(0, host.Read(in, buffer, sizeof buffer, &got));
  EXPECT_EQ(kErrFileNotFound, host.OpenRead("MISSING.TXT", &out));
  EXPECT_NE(kNoBlock, host.heap().Allocate(16));
  ASSERT_EQ(0, host.Create("c:\\out.new", in, &out));
  ASSERT_EQ(0, host.Write(out, buffer, got));
  EXPECT_EQ(0, host.Close(out));
  EXPECT_EQ(0, host.WriteConsole("hello", 5));
  EXPECT_EQ(0, host.WriteError("oops\n", 5));
  EXPECT_FALSE(host.CountryUpcase(0x81, &image));

  struct Expected {
    HostEvent::Kind kind;
    std::string given;
    std::string file;
    int handle;
    uint32_t size;
    std::string bytes;
    uint16_t result;
    uint64_t heap_requests;
  };
  const Expected expected[] = {
      {HostEvent::kOpenRead, "in.txt", "C:\\IN.TXT", in, 0, "", 0, 0},
      {HostEvent::kRead, "", "C:\\IN.TXT", in, 8, "", 0, 0},
      {HostEvent::kOpenRead, "MISSING.TXT", "C:\\MISSING.TXT", kNoHandle, 0, "", 2, 0},
      {HostEvent::kCreate, "c:\\out.new", "C:\\OUT.NEW", out, 0, "", 0, 1},
      {HostEvent::kWrite, "", "C:\\OUT.NEW", out, 3, "abc", 0, 1},
      {HostEvent::kClose, "", "C:\\OUT.NEW", out, 0, "", 0, 1},
      {HostEvent::kConsole, "", "", kNoHandle, 5, "hello", 0, 1},
      {HostEvent::kError, "", "", kNoHandle, 5, "oops\n", 0, 1},
      {HostEvent::kCountryUpcase, "", "", kNoHandle, 0, "\x81", 1, 1},
  };
  ASSERT_EQ(std::size(expected), host.events().size());
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    const HostEvent& event = host.events()[i];
    const Expected& e = expected[i];
    EXPECT_EQ(e.kind, event.kind);
    EXPECT_EQ(e.given, event.given);
    EXPECT_EQ(e.file, event.file);
    EXPECT_EQ(e.handle, event.handle);
    EXPECT_EQ(e.size, event.size);
    EXPECT_EQ(e.bytes, event.bytes);
    EXPECT_EQ(e.result, event.result);
    EXPECT_EQ(e.heap_requests, event.heap_requests);
  }
  EXPECT_EQ(std::vector<uint32_t>{8}, host.read_sizes());
  EXPECT_EQ(std::vector<uint32_t>{3}, host.write_sizes());
  EXPECT_EQ("abc", host.FileContents("OUT.NEW"));
}

// Each kind of fault strikes the k-th operation of its kind from the time it is armed, and that
// one only; the count of a kind holds the failed operations too.
TEST(FakeHostTest, AFaultStrikesTheKthOperationOfItsKind) {
  for (const FaultKind& fault : kFaultKinds) {
    SCOPED_TRACE(fault.label);
    FakeHost host;
    host.AddFile("IN.TXT", std::string(100, 'i'));
    int in = -1;
    ASSERT_EQ(0, host.OpenRead("IN.TXT", &in));
    int out = -1;
    ASSERT_EQ(0, host.Create("OUT.NEW", kNoHandle, &out));
    // One operation of the kind before the fault is armed, then three: the second fails.
    auto operate = [&]() -> bool {
      uint8_t buffer[4] = {'o', 'o', 'o', 'o'};
      uint32_t got = 0;
      switch (fault.operation) {
        case HostEvent::kHeapRequest:
          return host.heap().Allocate(8) != kNoBlock;
        case HostEvent::kRead:
          return host.Read(in, buffer, sizeof buffer, &got) == 0;
        case HostEvent::kWrite:
          return host.Write(out, buffer, sizeof buffer) == 0;
        case HostEvent::kClose:
          return host.Close(99) == 0;
        default:
          return host.WriteConsole("oooo", 4) == 0;
      }
    };
    EXPECT_TRUE(operate());
    host.Inject(fault, 2);
    EXPECT_TRUE(operate());
    EXPECT_FALSE(operate());
    EXPECT_TRUE(operate());
    EXPECT_EQ(4u, host.Count(fault.operation));
    if (fault.operation == HostEvent::kHeapRequest) continue;  // the heap's requests are not logged
    std::vector<uint16_t> results;
    for (const HostEvent& event : host.events()) {
      if (event.kind == fault.operation) results.push_back(event.result);
    }
    EXPECT_EQ((std::vector<uint16_t>{0, 0, fault.error, 0}), results);
  }
  // What a failed write or console write carried is not kept.
  FakeHost host;
  int out = -1;
  ASSERT_EQ(0, host.Create("OUT.NEW", kNoHandle, &out));
  host.FailWrite(1);
  host.FailConsole(1, kErrDiskFull);
  EXPECT_EQ(kErrDiskFull, host.Write(out, reinterpret_cast<const uint8_t*>("x"), 1));
  EXPECT_EQ(kErrDiskFull, host.WriteConsole("y", 1));
  EXPECT_EQ("", host.FileContents("OUT.NEW"));
  EXPECT_EQ("", host.console());
}

// The fake's disk spells its files as it keeps them, and the run's other doors to the system
// answer as a test sets them.
TEST(FakeHostTest, PathsOnDiskAndTheConsolesFileAnswerAsSet) {
  FakeHost host;
  host.AddFile("SUB\\INTRO.TXT", "intro");
  host.AddFile("OUT.TXT", "");
  int handle = -1;
  ASSERT_EQ(0, host.OpenRead("sub\\intro.txt", &handle));
  EXPECT_EQ("SUB/INTRO.TXT", host.PathOfLastOpen());
  int copy = -1;
  ASSERT_EQ(0, host.Create("SUB\\INTRO.NEW", handle, &copy));
  EXPECT_EQ("SUB/INTRO.NEW", host.PathOfLastOpen());

  FileIdentity console;
  EXPECT_FALSE(host.ConsoleFile(&console));
  host.SetConsoleFile("OUT.TXT");
  FileIdentity out;
  ASSERT_TRUE(host.ConsoleFile(&console));
  ASSERT_TRUE(host.FindIdentity("OUT.TXT", &out));
  EXPECT_EQ(out, console);
}

TEST(FakeSystemTest, AnswersAsSetAndRecordsWhatWasAsked) {
  FakeSystem system;
  EXPECT_EQ(0, system.EnterStartDirectory("help"));
  EXPECT_EQ("help", system.start_directory());
  system.SetStartDirectoryError(ENOTDIR);
  EXPECT_EQ(ENOTDIR, system.EnterStartDirectory("other"));
  EXPECT_EQ("help", system.start_directory());

  EXPECT_EQ(0, system.ReplaceFile("deps.d", "rule\n"));
  system.SetReplaceError(EACCES);
  EXPECT_EQ(EACCES, system.ReplaceFile("deps.d", "other\n"));
  EXPECT_EQ((std::map<std::string, std::string>{{"deps.d", "rule\n"}}), system.replaced_files());

  FileIdentity identity;
  EXPECT_EQ(ENOENT, system.IdentityOfPath("deps.d", &identity));
  system.SetIdentity("deps.d", FileIdentity{1, 7});
  EXPECT_EQ(0, system.IdentityOfPath("deps.d", &identity));
  EXPECT_EQ((FileIdentity{1, 7}), identity);

  EXPECT_TRUE(system.EnsureStack(64 * 1024 * 1024));
  system.SetStackLimit(65536);
  EXPECT_TRUE(system.EnsureStack(65536));
  EXPECT_FALSE(system.EnsureStack(65537));
}

}  // namespace
}  // namespace foliweld
