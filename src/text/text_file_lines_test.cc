// Line reading against a byte-by-byte reading of the same rules, on many generated files: every
// line length up to past the 255-character cut, line ends at every offset within a buffer fill,
// bytes next to CR in value, lone CRs and LFs, and a Ctrl-Z now and then.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "driver/runtime.h"
#include "host/fake_host.h"
#include "text/text_file.h"

namespace foliweld {
namespace {

// The lines of contents, found one byte at a time: a line ends at CR (a LF right after it
// belongs to the line end), keeps at most 255 characters, and a Ctrl-Z ends the text.
std::vector<std::string> ReferenceLines(const std::string& contents) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < contents.size() && contents[i] != '\x1a') {
    std::string line;
    while (i < contents.size() && contents[i] != '\r' && contents[i] != '\x1a') {
      if (line.size() < 255) line += contents[i];
      ++i;
    }
    if (i < contents.size() && contents[i] == '\r') {
      ++i;
      if (i < contents.size() && contents[i] == '\n') ++i;
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ReadAllLines(FakeHost& host, int32_t buffer_size) {
  Runtime runtime(host);
  TextFile file;
  SetFileName(runtime, file, "IN.TXT");
  if (buffer_size != 0) AttachTextBuffer(file, buffer_size);
  OpenTextRead(file);
  EXPECT_EQ(0, runtime.TakeIoStatus());
  std::vector<std::string> lines;
  while (!AtEndOfText(file) && lines.size() < 100000) {
    Text line;
    ReadTextLine(file, line);
    lines.emplace_back(line.View());
  }
  EXPECT_EQ(0, runtime.IoStatus);
  CloseTextFile(file);
  ReleaseTextBuffer(file);
  return lines;
}

// Generated files: lines of every length up to past the cut, of bytes next to CR in value, some
// starting with ";" or "!", ending in CR LF, a lone CR or nothing, and a Ctrl-Z now and then.
// The generator is fixed, so the files are the same every run.
class GeneratedFiles {
 public:
  uint32_t Next(uint32_t n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33) % n;
  }

  std::string File() {
    static const char kBytes[] = {
        'a',    'Z',  ' ',  '.',    '\x0c', '\x0e', '\x8d', '\x0d' ^ '\x80',
        '\xff', '\0', '\n', '\x19', '\x1b', ';',    '!'};
    std::string contents;
    int lines = 1 + static_cast<int>(Next(120));
    for (int k = 0; k < lines; ++k) {
      uint32_t length = Next(4) == 0 ? Next(300) : Next(40);
      for (uint32_t c = 0; c < length; ++c) contents += kBytes[Next(sizeof kBytes)];
      switch (Next(8)) {
        case 0:
          contents += '\r';
          break;
        case 1:
          break;  // no line end: the line runs on into the next one
        default:
          contents += "\r\n";
      }
    }
    if (Next(6) == 0) contents.insert(Next(static_cast<uint32_t>(contents.size()) + 1), 1, '\x1a');
    return contents;
  }

 private:
  uint64_t state_ = 12345;
};

TEST(TextFileLinesTest, ReadsWhatAByteByByteReadingFinds) {
  GeneratedFiles generated;
  for (int file_number = 0; file_number < 60; ++file_number) {
    std::string contents = generated.File();
    SCOPED_TRACE("file " + std::to_string(file_number));
    FakeHost host;
    host.AddFile("IN.TXT", contents);
    std::vector<std::string> expected = ReferenceLines(contents);
    for (int32_t size : {0, 512, 16384}) {
      SCOPED_TRACE("buffer " + std::to_string(size == 0 ? 128 : size));
      EXPECT_EQ(expected, ReadAllLines(host, size));
    }
  }
}

// A copy of IN.TXT to OUT.NEW, line by line, through buffers of `size` bytes (0: the built-in
// ones); where `most` gives a number, CopyWholeLines is first asked for that many lines.
struct CopyRun {
  std::string copy;
  std::vector<uint32_t> read_sizes;
  std::vector<uint32_t> write_sizes;
  uint32_t lines = 0;        // lines taken in all
  uint32_t whole_lines = 0;  // of them, lines that CopyWholeLines took
  // The host's reads and writes so far, after so many lines: when the buffers reach the host.
  std::map<uint32_t, std::pair<size_t, size_t>> calls_after;
};

template <typename Most>
CopyRun CopyLines(const std::string& contents, int32_t size, Most most) {
  FakeHost host;
  host.AddFile("IN.TXT", contents);
  Runtime runtime(host);
  TextFile in;
  TextFile out;
  SetFileName(runtime, in, "IN.TXT");
  SetFileName(runtime, out, "OUT.NEW");
  if (size != 0) {
    AttachTextBuffer(in, size);
    AttachTextBuffer(out, size);
  }
  OpenTextRead(in);
  CreateTextWrite(out);
  LineStops stops{};
  stops[';'] = true;
  CopyRun run;
  for (;;) {
    uint32_t asked = most();
    if (asked != 0) {
      uint32_t copied = CopyWholeLines(in, out, asked, stops);
      EXPECT_LE(copied, asked);
      run.whole_lines += copied;
      run.lines += copied;
      run.calls_after[run.lines] = {host.read_sizes().size(), host.write_sizes().size()};
    }
    if (AtEndOfText(in) || run.lines > 100000) break;
    Text line;
    ReadTextLine(in, line);
    WriteLine(out, line);
    ++run.lines;
    run.calls_after[run.lines] = {host.read_sizes().size(), host.write_sizes().size()};
  }
  CloseTextFile(in);
  CloseTextFile(out);
  EXPECT_EQ(0, runtime.IoStatus);
  run.copy = host.FileContents("OUT.NEW");
  run.read_sizes = host.read_sizes();
  run.write_sizes = host.write_sizes();
  return run;
}

// Copying lines whole has the effect of reading and writing them one at a time: the same copy,
// the same reads and writes of the host, the same number of lines.
TEST(TextFileLinesTest, CopyWholeLinesActsAsReadingAndWritingEachLine) {
  GeneratedFiles generated;
  uint32_t whole_lines = 0;
  for (int file_number = 0; file_number < 60; ++file_number) {
    std::string contents = generated.File();
    SCOPED_TRACE("file " + std::to_string(file_number));
    for (int32_t size : {0, 512, 16384}) {
      SCOPED_TRACE("buffer " + std::to_string(size == 0 ? 128 : size));
      CopyRun one_by_one = CopyLines(contents, size, [] { return 0u; });
      CopyRun whole = CopyLines(contents, size, [&generated] { return generated.Next(120); });
      EXPECT_EQ(one_by_one.copy, whole.copy);
      EXPECT_EQ(one_by_one.read_sizes, whole.read_sizes);
      EXPECT_EQ(one_by_one.write_sizes, whole.write_sizes);
      EXPECT_EQ(one_by_one.lines, whole.lines);
      for (const auto& [lines, calls] : whole.calls_after) {
        EXPECT_EQ(one_by_one.calls_after[lines], calls) << "after " << lines << " lines";
      }
      whole_lines += whole.whole_lines;
    }
  }
  EXPECT_GT(whole_lines, 3000u) << "most lines are taken whole";
}

// Which lines go whole, in a 512-byte buffer: CopyWholeLines is asked once, after the first fill.
TEST(TextFileLinesTest, CopyWholeLinesTakesOnlyWholeLinesEndingInCrLf) {
  struct Case {
    std::string contents;
    uint32_t most;
    uint32_t copied;
  };
  const std::string kLongest(255, 'x');
  const Case cases[] = {
      {"ab\r\ncd\r\n;x\r\nef\r\n", 10, 2},  // up to a line that starts with a stop
      {"\r\n\r\n;\r\n", 10, 2},             // empty lines go
      {"ab\r\ncd\r\nef\r\n", 2, 2},         // no more than asked
      {"ab\rcd\r\n", 10, 0},                // a lone CR
      {"ab\r\ncd\nef\r\n", 10, 2},          // a lone LF is a character of the line
      {"ab\r\n\x1a"
       "cd\r\n",
       10, 1},                                 // the text ends at a Ctrl-Z
      {"ab\r\ncd\r", 10, 1},                   // the byte after the last CR is unknown
      {"ab\r\ncd", 10, 1},                     // the last line has no end
      {kLongest + "\r\nab\r\n", 10, 2},        // 255 characters
      {"x" + kLongest + "\r\nab\r\n", 10, 0},  // 256 characters are cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.contents));
    FakeHost host;
    host.AddFile("IN.TXT", c.contents);
    Runtime runtime(host);
    TextFile in;
    TextFile out;
    SetFileName(runtime, in, "IN.TXT");
    SetFileName(runtime, out, "OUT.NEW");
    AttachTextBuffer(in, 512);
    AttachTextBuffer(out, 512);
    OpenTextRead(in);
    CreateTextWrite(out);
    LineStops stops{};
    stops[';'] = true;
    EXPECT_EQ(0u, CopyWholeLines(in, out, c.most, stops)) << "nothing read yet";
    ASSERT_FALSE(AtEndOfText(in));
    EXPECT_EQ(c.copied, CopyWholeLines(in, out, c.most, stops));
    // The lines after them are read as they would have been.
    std::vector<std::string> expected = ReferenceLines(c.contents);
    std::vector<std::string> rest;
    while (!AtEndOfText(in)) {
      Text line;
      ReadTextLine(in, line);
      rest.emplace_back(line.View());
    }
    EXPECT_EQ(std::vector<std::string>(expected.begin() + c.copied, expected.end()), rest);
    CloseTextFile(in);
    CloseTextFile(out);
    std::string copied;
    for (uint32_t i = 0; i < c.copied; ++i) copied += expected[i] + "\r\n";
    EXPECT_EQ(copied, host.FileContents("OUT.NEW"));
    EXPECT_EQ(0, runtime.IoStatus);
  }
}

// WriteLine is WriteText and WriteLineEnd in one call: the same bytes, reaching the host at the
// same moments in the same blocks, also where a line or its line end fills the buffer.
TEST(TextFileLinesTest, WriteLineWritesAsWriteTextAndWriteLineEnd) {
  FakeHost one_host;
  FakeHost two_host;
  Runtime one_runtime(one_host);
  Runtime two_runtime(two_host);
  TextFile one;
  TextFile two;
  SetFileName(one_runtime, one, "OUT.NEW");
  SetFileName(two_runtime, two, "OUT.NEW");
  AttachTextBuffer(one, 512);
  AttachTextBuffer(two, 512);
  CreateTextWrite(one);
  CreateTextWrite(two);
  for (int length = 0; length < 600; ++length) {
    Text line(std::string(static_cast<size_t>(length % 256), static_cast<char>('a' + length % 26)));
    WriteLine(one, line);
    WriteText(two, line);
    WriteLineEnd(two);
    ASSERT_EQ(two_host.write_sizes(), one_host.write_sizes()) << "after a line of " << length;
  }
  CloseTextFile(one);
  CloseTextFile(two);
  EXPECT_EQ(0, one_runtime.IoStatus);
  EXPECT_GT(one_host.write_sizes().size(), 10u);
  EXPECT_EQ(two_host.write_sizes(), one_host.write_sizes());
  EXPECT_EQ(two_host.FileContents("OUT.NEW"), one_host.FileContents("OUT.NEW"));
}

}  // namespace
}  // namespace foliweld
