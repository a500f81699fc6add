/*
 * Checks text files from open to close: where lines end, what a read fill or a flush hands to the
 * host, how heap buffers are taken and given back, and what a failed operation leaves behind.
 * Reading cases pass through CheckReading, which puts the bytes into a FakeHost and compares the
 * lines that ReadLines collects. The write and fault tests drive the calls themselves and then
 * look at the host's record of block sizes, contents and open files. A Runtime carries the error
 * status from one call to the next, so the tests take it after an open and after an expected
 * failure; a status left set would stop the next open.
 */
#include "files/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/linux/linux_host.h"
#include "runtime/runtime.h"
#include "support/fake_host.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

// These are std::string objects so that a literal can be joined to them with +, as in "A" + kCrLf;
// two plain literals cannot be added.
const std::string kCr = "\r";
const std::string kLf = "\n";
const std::string kCrLf = "\r\n";
// Keep this a separate string: a hex escape takes in every hex digit after it, so "\x1a" written
// together with "B" in one literal would be read as a single, longer escape.
const std::string kCtrlZ = "\x1a";

// A LinuxHost whose drive C: is a fresh temporary directory, removed with everything in it at the
// end: for the one test that follows the buffers onto a real disk. The host takes the working
// directory at construction, so the test process changes into the directory only for that moment.
class RealDrive {
 public:
  // The member initializer copies the directory's path first; the host is then built in the body,
  // between the change into root_ and the change back.
  RealDrive() : root_(dir_.path()) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    host_ = std::make_unique<LinuxHost>();
    std::filesystem::current_path(previous);
  }

  LinuxHost& host() { return *host_; }
  std::string PathOf(const std::string& name) const { return (root_ / name).string(); }
  // Reads the disk directly, not through the host, so it shows what really arrived there. Binary
  // mode keeps CR LF as written. A file that cannot be opened gives an empty string.
  std::string Get(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Returns -1 when stat fails, so a missing file differs from an empty one, which gives 0.
  off_t SizeOnDisk(const std::string& name) const {
    struct stat info;
    return stat(PathOf(name).c_str(), &info) == 0 ? info.st_size : -1;
  }

 private:
  // The order of these members matters: root_ is initialized from dir_, so dir_ must come first.
  // Destruction runs the other way, so the host is gone before the directory is removed.
  test_support::TempDir dir_{"textfile"};
  std::filesystem::path root_;
  std::unique_ptr<LinuxHost> host_;
};

// Every line of a file read the way the program reads it, with the IoStatus checks it makes.
std::vector<std::string> ReadLines(Runtime& runtime, const std::string& name,
                                   int32_t buffer_size = 0) {
  std::vector<std::string> lines;
  TextFile file;
  SetFileName(runtime, file, name);
  // A size of 0 skips the call and leaves the 128-byte built-in buffer. The buffer has to be
  // attached before the open, since AttachTextBuffer requires a closed file.
  if (buffer_size != 0) AttachTextBuffer(file, buffer_size);
  OpenTextRead(file);
  EXPECT_EQ(0, runtime.TakeIoStatus()) << "open " << name;
  while (!AtEndOfText(file)) {
    EXPECT_EQ(0, runtime.IoStatus);
    Text line;
    ReadTextLine(file, line);
    EXPECT_EQ(0, runtime.IoStatus);
    lines.emplace_back(line.View());
    if (lines.size() > 100000) break;  // a reader that never reaches the end
  }
  // AtEndOfText returns true for a failed read as well as for a real end, so only this check tells
  // a complete file from one broken off by an error.
  EXPECT_EQ(0, runtime.IoStatus);
  CloseTextFile(file);
  EXPECT_EQ(0, runtime.IoStatus);
  // Comes after the close because the buffer may be released only while the file is closed.
  // ReleaseTextBuffer does nothing when no block was attached.
  ReleaseTextBuffer(file);
  return lines;
}

using Lines = std::vector<std::string>;

// One file and the lines it must give; expected holds them without their line ends, and label
// names the case in a failure message.
struct ReadCase {
  std::string label;
  std::string contents;
  Lines expected;
};

// Builds a new host and runtime for the case, so that no file, error status or heap use carries
// over from the one before.
void CheckReading(const ReadCase& c, int32_t buffer_size = 0) {
  SCOPED_TRACE(c.label);
  FakeHost host;
  Runtime runtime(host);
  host.AddFile("IN.TXT", c.contents);
  EXPECT_EQ(c.expected, ReadLines(runtime, "IN.TXT", buffer_size));
}

const std::string kMark = "\xEF\xBB\xBF";  // the UTF-8 byte order mark

TEST(TextFileReadTest, LineEndsAndCtrlZ) {
  // The change of letter shows which part survives the cut: the 255 characters kept are 150 x and
  // 105 y, and the last 45 y are dropped.
  const std::string long_line = std::string(150, 'x') + std::string(150, 'y');
  const ReadCase cases[] = {
      {"empty", "", {}},
      {"CR LF ends", "A" + kCrLf + "B" + kCrLf, {"A", "B"}},
      {"last line without line end", "A" + kCrLf + "B", {"A", "B"}},
      {"CR alone ends", "A" + kCr + "B" + kCr, {"A", "B"}},
      {"LF alone ends", "A" + kLf + "B" + kLf, {"A", "B"}},
      {"LF then CR are two line ends", "A" + kLf + kCr + "B", {"A", "", "B"}},
      {"LF LF ends an empty line", "A" + kLf + kLf + "B" + kCrLf, {"A", "", "B"}},
      {"CR CR LF", "A" + kCr + kCrLf, {"A", ""}},
      {"CR LF alone", kCrLf, {""}},
      {"Ctrl-Z inside a line", "A" + kCtrlZ + "B" + kCrLf, {"A"}},
      {"Ctrl-Z after the last line", "A" + kCrLf + kCtrlZ, {"A"}},
      {"Ctrl-Z hides the lines after it", "A" + kCrLf + kCtrlZ + "B" + kCrLf + "C", {"A"}},
      {"Ctrl-Z first", kCtrlZ + "A" + kCrLf, {}},
      {"300 characters are cut to 255", long_line + kCrLf + "B", {long_line.substr(0, 255), "B"}},
      {"the cut part may hold a Ctrl-Z",
       long_line + kCtrlZ + "B" + kCrLf,
       {long_line.substr(0, 255)}},
      {"the cut part ends at CR LF, and the LF after it ends an empty line",
       long_line + kCr + kLf + kLf + "B",
       {long_line.substr(0, 255), "", "B"}},
      {"the cut part ends at a LF", long_line + kLf + "B", {long_line.substr(0, 255), "B"}},
      {"255 characters are read whole",
       std::string(255, 'z') + kCrLf + "B",
       {std::string(255, 'z'), "B"}},
      {"256 characters lose the last",
       std::string(255, 'z') + "!" + kCrLf + "B",
       {std::string(255, 'z'), "B"}},
      {"code page bytes pass unchanged", "\x82\xff\x01" + kCrLf, {"\x82\xff\x01"}},
      {"a byte order mark at the start is passed over", kMark + "A" + kCrLf + "B", {"A", "B"}},
      {"a byte order mark alone", kMark, {}},
      {"a byte order mark before a line end", kMark + kCrLf + "B", {"", "B"}},
      {"only the first of two marks goes", kMark + kMark + "A", {kMark + "A"}},
      {"a part of a mark stays", "\xEF\xBB" + kCrLf, {"\xEF\xBB"}},
      {"a mark after the start stays", "A" + kCrLf + kMark + "B", {"A", kMark + "B"}},
  };
  // With 128-byte fills the 300-character lines run over three fills, so ReadLineInParts has to
  // join the pieces and skip the rest across fills.
  for (const ReadCase& c : cases) CheckReading(c);
  // The same rules hold with an attached buffer.
  for (const ReadCase& c : cases) CheckReading(c, 512);
}

TEST(TextFileReadTest, LineEndsSplitAcrossBufferFills) {
  // 127 characters put the line end at offset 127, the last byte of a 128-byte fill. ReadTextLine
  // keeps one byte in reserve for a LF after a CR, so such a line goes to ReadLineInParts, which
  // fills again to look for that LF.
  const std::string a127(127, 'a');
  const std::string z255(255, 'z');
  const ReadCase cases[] = {
      // CR at offset 127 is the last byte of the first fill, its LF the first of the next.
      {"CR ends a fill, LF starts the next", a127 + kCrLf + "B" + kCrLf, {a127, "B"}},
      {"CR ends a fill, the file ends", a127 + kCr, {a127}},
      {"CR ends a fill, Ctrl-Z starts the next", a127 + kCr + kCtrlZ + "B", {a127}},
      {"CR ends a fill, a second CR starts the next", a127 + kCr + kCr + "B", {a127, "", "B"}},
      {"LF ends a fill", a127 + kLf + "B" + kLf, {a127, "B"}},
      {"LF ends a fill, CR starts the next", a127 + kLf + kCr + "B", {a127, "", "B"}},
      {"the cut part of a long line ends at a LF in a later fill",
       std::string(400, 'q') + kLf + "B",
       {std::string(255, 'q'), "B"}},
      {"CR LF exactly fills the buffer",
       std::string(126, 'a') + kCrLf + "B",
       {std::string(126, 'a'), "B"}},
      // A 255-character line from offset 1 ends with the second fill; its CR starts the third.
      {"255 characters end a fill", kCr + z255 + kCrLf + "B", {"", z255, "B"}},
      // The rest of a long line spans fills before its line end.
      {"a cut line spans three fills",
       std::string(400, 'q') + kCrLf + "B",
       {std::string(255, 'q'), "B"}},
  };
  // Runs with the built-in buffer only: the offsets are worked out for 128-byte fills, and a
  // 512-byte buffer would take any of these files in one fill.
  for (const ReadCase& c : cases) CheckReading(c);
}

// A byte order mark is passed over at the start of the file only, not at the start of a later
// fill of the buffer: with the built-in buffer, and with one attached.
TEST(TextFileReadTest, AMarkThatStartsALaterFillStays) {
  // The first fill that returns bytes clears at_start, so the mark is looked for just once. A test
  // on buffer offset 0 alone would wrongly drop the mark placed here.
  for (int32_t size : {0, 16384}) {
    const uint32_t fill = size == 0 ? kBuiltinBufferSize : static_cast<uint32_t>(size);
    SCOPED_TRACE("a buffer of " + std::to_string(fill) + " bytes");
    const std::string line(62, 'a');  // 64 bytes with its CR LF
    std::string contents;
    Lines expected;
    // 64 divides both buffer sizes, so whole lines fill the first buffer exactly: 2 lines for 128
    // bytes, 256 for 16384. The mark then begins at the first byte of the second fill.
    for (uint32_t at = 0; at < fill; at += 64) {
      contents += line + kCrLf;
      expected.push_back(line);
    }
    const std::string marked = kMark + "B";
    contents += marked;
    contents += kCrLf;
    expected.push_back(marked);
    CheckReading({"a mark at byte " + std::to_string(fill), contents, expected}, size);
  }
}

TEST(TextFileReadTest, MissingFileLeavesTheFileClosed) {
  FakeHost host;
  Runtime runtime(host);
  TextFile file;
  SetFileName(runtime, file, "NOFILE.TXT");
  OpenTextRead(file);
  EXPECT_EQ(kErrFileNotFound, runtime.TakeIoStatus());
  // Open sets the mode only after the host reports success, so the kClosed from SetFileName stands
  // and no close is needed.
  EXPECT_EQ(TextFile::Mode::kClosed, file.mode);
}

TEST(TextFileWriteTest, LinesReachTheFileWithCrLf) {
  FakeHost host;
  Runtime runtime(host);
  TextFile file;
  SetFileName(runtime, file, "OUT.TXT");
  CreateTextWrite(file);
  ASSERT_EQ(0, runtime.TakeIoStatus());
  WriteText(file, "first");
  WriteLineEnd(file);
  // Empty text adds no bytes, so the line end after it makes an empty line. The next line is
  // written in two pieces, which must join with nothing between them.
  WriteText(file, "");
  WriteLineEnd(file);
  WriteText(file, "a\x82");
  WriteText(file, "b");
  WriteLineEnd(file);
  WriteText(file, "no end");
  EXPECT_TRUE(host.write_sizes().empty());  // all of it is still in the buffer
  CloseTextFile(file);
  EXPECT_EQ(0, runtime.IoStatus);
  EXPECT_EQ(TextFile::Mode::kClosed, file.mode);
  // The literal is split after \x82 because the b that follows is a hex digit and would otherwise
  // become part of the escape. The last text has no line end, and closing adds none.
  EXPECT_EQ(
      "first\r\n\r\na\x82"
      "b\r\nno end",
      host.FileContents("OUT.TXT"));
}

TEST(TextFileWriteTest, CreateEmptiesAnExistingFile) {
  FakeHost host;
  Runtime runtime(host);
  // The old contents are much longer than the new, so bytes left over from them would show in the
  // comparison.
  host.AddFile("OUT.TXT", std::string(1000, 'o'));
  TextFile file;
  SetFileName(runtime, file, "OUT.TXT");
  CreateTextWrite(file);
  ASSERT_EQ(0, runtime.TakeIoStatus());
  WriteText(file, "new");
  CloseTextFile(file);
  EXPECT_EQ(0, runtime.IoStatus);
  EXPECT_EQ("new", host.FileContents("OUT.TXT"));
}

TEST(TextFileWriteTest, LargeBufferReachesTheDiskWhenFullAndAtClose) {
  RealDrive drive;
  Runtime runtime(drive.host());
  TextFile file;
  SetFileName(runtime, file, "BIG.NEW");
  AttachTextBuffer(file, 16384);
  // The sizes below count on this buffer; had the heap refused it, the file would go on with 128
  // bytes and reach the disk in smaller steps.
  ASSERT_EQ(16384u, file.size);
  CreateTextWrite(file);
  ASSERT_EQ(0, runtime.TakeIoStatus());
  std::string expected;
  // The varying number of dots shifts the line ends to different offsets in the buffer. The size
  // on disk must be the total rounded down to whole buffers: after 20000 bytes, 20000 / 16384 *
  // 16384 = 16384.
  for (int i = 0; expected.size() < 40000; ++i) {
    const std::string line = "line " + std::to_string(i) + std::string(i % 37, '.');
    WriteText(file, line);
    WriteLineEnd(file);
    expected += line + kCrLf;
    ASSERT_EQ(0, runtime.IoStatus);
    // Only whole buffers have been written so far.
    ASSERT_EQ(static_cast<off_t>(expected.size() / 16384 * 16384), drive.SizeOnDisk("BIG.NEW"));
  }
  // Makes sure that the close has something to write. The loop stops at 40000 bytes or just above,
  // two buffers are 32768, so at least 7232 bytes are still held.
  ASSERT_NE(0u, expected.size() % 16384);
  CloseTextFile(file);
  EXPECT_EQ(0, runtime.IoStatus);
  ReleaseTextBuffer(file);
  EXPECT_EQ(expected, drive.Get("BIG.NEW"));
}

// The host is reached one whole buffer at a time, for reading and for writing.
TEST(TextFileBlockTest, HostIsReachedInBlocksOfTheBufferSize) {
  for (const int32_t size : {128, 16384, 32768}) {
    SCOPED_TRACE("buffer " + std::to_string(size));
    FakeHost host;
    Runtime runtime(host);
    std::string contents;
    // Two and a half buffers give two full blocks and a shorter last one. For 128 the loop stops
    // at exactly 320 bytes: 10 entries of 9 bytes and 23 of 10.
    for (int i = 0; contents.size() < static_cast<size_t>(size) * 5 / 2; ++i) {
      contents += "entry " + std::to_string(i) + kCrLf;
    }
    host.AddFile("IN.TXT", contents);

    const Lines lines = ReadLines(runtime, "IN.TXT", size == 128 ? 0 : size);
    EXPECT_EQ("entry 0", lines.front());
    // Rounds up to count a partly filled last block: for 320 bytes, (320 + 127) / 128 = 3 fills.
    // One more read, which returns nothing, finds the end, so 4 are expected.
    const size_t full_fills = (contents.size() + size - 1) / size;
    ASSERT_EQ(full_fills + 1, host.read_sizes().size());  // the last fill meets the end
    for (uint32_t asked : host.read_sizes()) EXPECT_EQ(static_cast<uint32_t>(size), asked);

    TextFile out;
    SetFileName(runtime, out, "OUT.NEW");
    if (size != 128) AttachTextBuffer(out, size);
    CreateTextWrite(out);
    ASSERT_EQ(0, runtime.TakeIoStatus());
    for (const std::string& line : lines) {
      WriteText(out, line);
      WriteLineEnd(out);
    }
    // Before the close only full buffers have gone out: 320 / 128 = 2 writes. The close adds the
    // remaining 64 bytes as a third, checked below as the last size.
    EXPECT_EQ(contents.size() / size, host.write_sizes().size());
    EXPECT_EQ(contents.substr(0, contents.size() / size * size), host.FileContents("OUT.NEW"));
    CloseTextFile(out);
    EXPECT_EQ(0, runtime.IoStatus);
    ReleaseTextBuffer(out);
    EXPECT_EQ(contents, host.FileContents("OUT.NEW"));
    ASSERT_EQ(contents.size() / size + 1, host.write_sizes().size());
    for (size_t i = 0; i + 1 < host.write_sizes().size(); ++i) {
      EXPECT_EQ(static_cast<uint32_t>(size), host.write_sizes()[i]);
    }
    EXPECT_EQ(contents.size() % size, host.write_sizes().back());
  }
}

TEST(TextFileBufferTest, AttachRoundsTheSize) {
  struct Case {
    int32_t asked;
    uint32_t attached;  // 0: the built-in buffer stays
  };
  // The size is capped at 65531 first, then rounded down: 100000 becomes 65531 and then 127 * 512
  // = 65024. In C++ the remainder takes the sign of the dividend, so -1 becomes -1 - (-1) = 0,
  // while -512 and INT32_MIN stay negative; zero and below attach nothing.
  const Case cases[] = {
      {16384, 16384}, {32768, 32768}, {1000, 512},    {100000, 65024},    {65535, 65024},
      {65531, 65024}, {512, 512},     {1023, 512},    {511, 0},           {0, 0},
      {-1, 0},        {-512, 0},      {INT32_MIN, 0}, {INT32_MAX, 65024},
  };
  FakeHost host;
  Runtime runtime(host);
  InstallHeapFailurePolicy(runtime);
  const uint32_t free_before = host.heap().FreeBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.asked));
    TextFile file;
    SetFileName(runtime, file, "IN.TXT");
    AttachTextBuffer(file, c.asked);
    if (c.attached == 0) {
      EXPECT_EQ(128u, file.size);
      EXPECT_EQ(file.builtin, file.buffer);
      EXPECT_EQ(free_before, host.heap().FreeBytes());
    } else {
      EXPECT_EQ(c.attached, file.size);
      EXPECT_NE(file.builtin, file.buffer);
      // The heap may charge a block at other than its plain size, so the expected drop goes
      // through Heap::Accounted.
      EXPECT_EQ(free_before - Heap::Accounted(c.attached), host.heap().FreeBytes());
    }
    ReleaseTextBuffer(file);
    EXPECT_EQ(free_before, host.heap().FreeBytes());  // the block went back to the heap
    EXPECT_EQ(128u, file.size);
  }
}

TEST(TextFileBufferTest, ShortHeapKeepsTheBuiltInBuffer) {
  FakeHost host;
  Runtime runtime(host);
  InstallHeapFailurePolicy(runtime);
  // Leave 16383 bytes free: less than the buffer asked for, more than a rounded-down 1000.
  const uint32_t hold = host.heap().FreeBytes() - 16384 + 8;
  const HeapRef held = host.heap().Allocate(hold);
  ASSERT_NE(kNoBlock, held);
  ASSERT_LT(host.heap().FreeBytes(), 16384u);
  const uint32_t free_before = host.heap().FreeBytes();

  std::string contents;
  for (int i = 0; i < 40; ++i) contents += "line " + std::to_string(i) + kCrLf;
  host.AddFile("IN.TXT", contents);

  TextFile in;
  SetFileName(runtime, in, "IN.TXT");
  AttachTextBuffer(in, 16384);
  // A refused buffer is no error: AttachTextBuffer returns before it changes the file and leaves
  // the status alone, so the open that follows still works.
  EXPECT_EQ(0, runtime.IoStatus);
  EXPECT_EQ(128u, in.size);
  EXPECT_EQ(free_before, host.heap().FreeBytes());
  OpenTextRead(in);
  ASSERT_EQ(0, runtime.TakeIoStatus());
  TextFile out;
  SetFileName(runtime, out, "OUT.NEW");
  AttachTextBuffer(out, 16384);
  EXPECT_EQ(128u, out.size);
  CreateTextWrite(out);
  ASSERT_EQ(0, runtime.TakeIoStatus());
  // Both files share one runtime and thus one error status, so a failure in either would stop
  // both; the single check after the two closes covers the whole copy.
  while (!AtEndOfText(in)) {
    Text line;
    ReadTextLine(in, line);
    WriteText(out, line);
    WriteLineEnd(out);
  }
  CloseTextFile(in);
  CloseTextFile(out);
  EXPECT_EQ(0, runtime.IoStatus);
  ReleaseTextBuffer(in);
  ReleaseTextBuffer(out);
  EXPECT_EQ(free_before, host.heap().FreeBytes());  // nothing was taken, nothing freed
  EXPECT_EQ(contents, host.FileContents("OUT.NEW"));
  for (uint32_t asked : host.read_sizes()) EXPECT_EQ(128u, asked);
  // At most 128, not exactly, because the write at close may be a short one.
  for (uint32_t given : host.write_sizes()) EXPECT_LE(given, 128u);

  // The size is rounded before the heap is asked: 1000 becomes 512, which still fits.
  TextFile small;
  SetFileName(runtime, small, "IN.TXT");
  AttachTextBuffer(small, 1000);
  EXPECT_EQ(512u, small.size);
  ReleaseTextBuffer(small);
  host.heap().Free(held, hold);
}

TEST(TextFileBufferTest, EachCycleTakesAndReturnsItsOwnBlock) {
  FakeHost host;
  Runtime runtime(host);
  InstallHeapFailurePolicy(runtime);
  host.AddFile("IN.TXT", "A" + kCrLf + "B" + kCrLf);
  const uint32_t free_before = host.heap().FreeBytes();
  for (int pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    // The parentheses around Lines{"A", "B"} are needed: the preprocessor does not group by braces
    // and would split the macro's arguments at the comma.
    EXPECT_EQ((Lines{"A", "B"}), ReadLines(runtime, "IN.TXT", 32768));
    EXPECT_EQ(free_before, host.heap().FreeBytes());
  }
  // A file that never received a block leaves the heap alone.
  TextFile plain;
  SetFileName(runtime, plain, "IN.TXT");
  ReleaseTextBuffer(plain);
  EXPECT_EQ(free_before, host.heap().FreeBytes());
  EXPECT_EQ(128u, plain.size);
}

TEST(TextFileTest, NameIsCutTo79Characters) {
  FakeHost host;
  Runtime runtime(host);
  const std::string name = std::string(79, 'N') + "TAIL";
  TextFile file;
  SetFileName(runtime, file, name);
  CreateTextWrite(file);
  ASSERT_EQ(0, runtime.TakeIoStatus());
  CloseTextFile(file);
  EXPECT_TRUE(host.HasFile(std::string(79, 'N')));
  EXPECT_FALSE(host.HasFile(name));
}

TEST(TextFileFaultTest, FailedReadSetsIoStatus) {
  FakeHost host;
  Runtime runtime(host);
  // The first line is longer than a 128-byte fill, so reading it needs a second read, the one made
  // to fail further down.
  host.AddFile("IN.TXT", std::string(200, 'a') + kCrLf + "B" + kCrLf);

  // At the first fill: the end-of-text test sees no line and leaves the error.
  TextFile file;
  SetFileName(runtime, file, "IN.TXT");
  OpenTextRead(file);
  ASSERT_EQ(0, runtime.TakeIoStatus());
  host.FailRead(1);
  EXPECT_TRUE(AtEndOfText(file));
  EXPECT_EQ(kErrReadFault, runtime.TakeIoStatus());
  CloseTextFile(file);

  // At the second fill, inside a line.
  SetFileName(runtime, file, "IN.TXT");
  OpenTextRead(file);
  ASSERT_EQ(0, runtime.TakeIoStatus());
  // The count starts from this call: AtEndOfText makes the first read and gets 128 bytes of the
  // line, then ReadTextLine needs the second and fails partway.
  host.FailRead(2);
  ASSERT_FALSE(AtEndOfText(file));
  Text line;
  ReadTextLine(file, line);
  EXPECT_EQ(kErrReadFault, runtime.TakeIoStatus());
  CloseTextFile(file);
  EXPECT_EQ(0, host.open_files());
}

TEST(TextFileFaultTest, FailedWriteSetsIoStatus) {
  struct Case {
    std::string label;
    size_t bytes;  // written before close
    uint16_t error;
  };
  // 200 bytes fill the buffer at 128, so WriteText itself meets the error and drops the other 72.
  // 100 bytes stay in the buffer, and the error comes only with the flush at close.
  const Case cases[] = {
      {"full disk at the write that fills the buffer", 200, kErrDiskFull},
      {"full disk at close", 100, kErrDiskFull},
      {"other failure", 200, kErrWriteFault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeHost host;
    Runtime runtime(host);
    TextFile file;
    SetFileName(runtime, file, "OUT.NEW");
    CreateTextWrite(file);
    ASSERT_EQ(0, runtime.TakeIoStatus());
    host.FailWrite(1, c.error);
    WriteText(file, std::string(c.bytes, 'w'));
    EXPECT_EQ(c.bytes >= 128 ? c.error : 0, runtime.IoStatus);
    CloseTextFile(file);
    // The close keeps an error that is already set, so the first failure is the one reported.
    EXPECT_EQ(c.error, runtime.TakeIoStatus());
    // The file is closed even when its last write failed.
    EXPECT_EQ(TextFile::Mode::kClosed, file.mode);
    EXPECT_EQ(0, host.open_files());
  }
}

TEST(TextFileFaultTest, FailedCloseSetsIoStatus) {
  FakeHost host;
  Runtime runtime(host);
  TextFile file;
  SetFileName(runtime, file, "OUT.NEW");
  CreateTextWrite(file);
  ASSERT_EQ(0, runtime.TakeIoStatus());
  WriteText(file, "text");
  // Only the host's close fails. The flush before it has already written the text, and the mode
  // still becomes kClosed, so a second CloseTextFile would return at once without trying again.
  host.FailClose(1);
  CloseTextFile(file);
  EXPECT_EQ(kErrWriteFault, runtime.TakeIoStatus());
  EXPECT_EQ(TextFile::Mode::kClosed, file.mode);
  EXPECT_EQ("text", host.FileContents("OUT.NEW"));  // written out before the close failed
}

}  // namespace
}  // namespace foliweld
