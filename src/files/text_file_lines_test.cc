// Line reading against a byte-by-byte reading of the same rules, on many generated files: every
// line length up to past the 255-character cut, line ends at every offset within a buffer fill,
// bytes next to CR in value, lone CRs and LFs, and a Ctrl-Z now and then.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/test_lines.h"
#include "files/text_file.h"
#include "runtime/runtime.h"
#include "support/fake_host.h"

namespace foliweld {
namespace {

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
