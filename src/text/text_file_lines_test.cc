// Line reading against a byte-by-byte reading of the same rules, on many generated files: every
// line length up to past the 255-character cut, line ends at every offset within a buffer fill,
// bytes next to CR in value, lone CRs and LFs, and a Ctrl-Z now and then.
#include <gtest/gtest.h>

#include <cstdint>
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

TEST(TextFileLinesTest, ReadsWhatAByteByByteReadingFinds) {
  const char kBytes[] = {'a',    'Z',  ' ',  '.',    '\x0c', '\x0e', '\x8d', '\x0d' ^ '\x80',
                         '\xff', '\0', '\n', '\x19', '\x1b'};
  uint64_t state = 12345;
  auto next = [&state](uint32_t n) {  // a small fixed generator: the same files every run
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % n;
  };
  for (int file_number = 0; file_number < 60; ++file_number) {
    std::string contents;
    int lines = 1 + static_cast<int>(next(120));
    for (int k = 0; k < lines; ++k) {
      uint32_t length = next(4) == 0 ? next(300) : next(40);
      for (uint32_t c = 0; c < length; ++c) contents += kBytes[next(sizeof kBytes)];
      switch (next(8)) {
        case 0:
          contents += '\r';
          break;
        case 1:
          break;  // no line end: the line runs on into the next one
        default:
          contents += "\r\n";
      }
    }
    if (next(6) == 0) contents.insert(next(static_cast<uint32_t>(contents.size()) + 1), 1, '\x1a');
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
