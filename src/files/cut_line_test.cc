// The warning for a line that the reader cuts: one for each line of more than kMaxLineLength
// characters before its line end or a Ctrl-Z, naming the file's path on disk and the line's
// number, and none when the reader has not asked for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "files/test_lines.h"
#include "files/text_file.h"
#include "runtime/runtime.h"
#include "support/fake_host.h"

namespace foliweld {
namespace {

std::string CutWarning(const std::string& path, uint64_t line) {
  return path + ":" + std::to_string(line) + ": warning: line longer than 255 characters cut\n";
}

// The warnings for contents, found one byte at a time: every line that holds more than
// kMaxLineLength characters before its line end, a Ctrl-Z or the end of the text.
std::string ReferenceWarnings(const std::string& contents, const std::string& path) {
  std::string warnings;
  uint64_t line = 0;
  size_t i = 0;
  while (i < contents.size() && contents[i] != '\x1a') {
    ++line;
    size_t length = 0;
    while (i < contents.size() && contents[i] != '\r' && contents[i] != '\n' &&
           contents[i] != '\x1a') {
      ++length;
      ++i;
    }
    if (length > kMaxLineLength) warnings += CutWarning(path, line);
    if (i < contents.size() && contents[i] != '\x1a') {
      ++i;
      if (contents[i - 1] == '\r' && i < contents.size() && contents[i] == '\n') ++i;
    }
  }
  return warnings;
}

// Reads every line of `name` with ReadTextLine, warnings asked for when `warn` is set; answers
// what went to standard error.
std::string WarningsOfReading(FakeHost& host, const std::string& name, int32_t buffer_size,
                              bool warn = true, std::string_view prefix = {}) {
  Runtime runtime(host);
  runtime.SetPathPrefix(prefix);
  TextFile file;
  SetFileName(runtime, file, name);
  if (buffer_size != 0) AttachTextBuffer(file, buffer_size);
  OpenTextRead(file);
  EXPECT_EQ(0, runtime.TakeIoStatus());
  file.warn_cut_lines = warn;
  const size_t before = host.errors().size();
  for (int k = 0; !AtEndOfText(file) && k < 100000; ++k) {
    Text line;
    ReadTextLine(file, line);
  }
  EXPECT_EQ(0, runtime.IoStatus);
  CloseTextFile(file);
  ReleaseTextBuffer(file);
  return host.errors().substr(before);
}

TEST(CutLineTest, EachLineCutGivesOneWarningWithItsNumber) {
  const std::string longest(kMaxLineLength, 'x');
  struct Case {
    const char* label;
    std::string contents;
    uint64_t cut_line;  // 0: none
  } cases[] = {
      {"255 characters", longest + "\r\nab\r\n", 0},
      {"256 characters", "ab\r\n" + longest + "y\r\nab\r\n", 2},
      {"256 characters, lone LF", longest + "y\nab\n", 1},
      {"256 characters, lone CR", "a\r" + longest + "y\rab\r", 2},
      {"255 characters and a Ctrl-Z", longest + "\x1a" + "zzz", 0},
      {"256 characters and a Ctrl-Z", longest + "y\x1a", 1},
      {"255 characters at the end", "a\r\n" + longest, 0},
      {"256 characters at the end", "a\r\n" + longest + "y", 2},
      {"a line over many buffer fills", std::string(5000, 'w') + "\r\nab\r\n", 1},
      {"past 65536 lines",
       [] {
         std::string many;
         for (int k = 0; k < 70000; ++k) many += "a\r\n";
         return many + std::string(300, 'x') + "\r\n";
       }(),
       70001},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    FakeHost host;
    host.AddFile("Sub/In.txt", k.contents);
    const std::string expected = k.cut_line == 0 ? "" : CutWarning("SUB/IN.TXT", k.cut_line);
    for (int32_t size : {0, 512, 16384}) {
      SCOPED_TRACE("buffer " + std::to_string(size == 0 ? 128 : size));
      EXPECT_EQ(expected, WarningsOfReading(host, "SUB\\IN.TXT", size));
    }
    EXPECT_EQ("", WarningsOfReading(host, "SUB\\IN.TXT", 512, false)) << "none asked for";
  }
}

// Lines around the cut, with every kind of line end, one that runs on into the next line now and
// then, and a Ctrl-Z in some files.
std::string FileOfLongLines(GeneratedFiles& random) {
  static const char kBytes[] = {'a', ' ', '\x8d', ';', '\0'};
  static const char* const kEnds[] = {"\r\n", "\r\n", "\n", "\r", "\n\r", ""};
  std::string contents;
  int lines = 1 + static_cast<int>(random.Next(60));
  for (int k = 0; k < lines; ++k) {
    uint32_t length = random.Next(3) == 0 ? 240 + random.Next(40) : random.Next(60);
    for (uint32_t c = 0; c < length; ++c) contents += kBytes[random.Next(sizeof kBytes)];
    contents += kEnds[random.Next(std::size(kEnds))];
  }
  if (random.Next(5) == 0)
    contents.insert(random.Next(static_cast<uint32_t>(contents.size())), 1, '\x1a');
  return contents;
}

TEST(CutLineTest, WarningsAreThoseOfAByteByByteReading) {
  GeneratedFiles generated;
  int warnings = 0;
  for (int file_number = 0; file_number < 60; ++file_number) {
    std::string contents = FileOfLongLines(generated);
    SCOPED_TRACE("file " + std::to_string(file_number));
    FakeHost host;
    host.AddFile("IN.TXT", contents);
    const std::string expected = ReferenceWarnings(contents, "help/IN.TXT");
    for (int32_t size : {0, 512, 16384}) {
      SCOPED_TRACE("buffer " + std::to_string(size == 0 ? 128 : size));
      EXPECT_EQ(expected, WarningsOfReading(host, "IN.TXT", size, true, "help/"));
    }
    warnings += static_cast<int>(std::count(expected.begin(), expected.end(), '\n'));
  }
  EXPECT_GT(warnings, 50) << "the files hold long lines";
}

// A file named again starts without warnings: they are the reader's choice for each open.
TEST(CutLineTest, NamingTheFileAgainClearsTheChoice) {
  FakeHost host;
  host.AddFile("IN.TXT", std::string(300, 'x'));
  Runtime runtime(host);
  TextFile file;
  SetFileName(runtime, file, "IN.TXT");
  file.warn_cut_lines = true;
  SetFileName(runtime, file, "IN.TXT");
  OpenTextRead(file);
  Text line;
  ReadTextLine(file, line);
  CloseTextFile(file);
  EXPECT_EQ(0, runtime.IoStatus);
  EXPECT_EQ(kMaxLineLength, line.Length());
  EXPECT_EQ("", host.errors());
}

}  // namespace
}  // namespace foliweld
