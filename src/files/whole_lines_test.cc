// Copying whole lines against reading and writing them one at a time, on the generated files of
// the line reading tests, and which lines go whole.
#include "files/whole_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/test_lines.h"
#include "files/text_file.h"
#include "runtime/runtime.h"
#include "support/fake_host.h"

namespace foliweld {
namespace {

// Keeps the lines that do not start with ";".
bool NoComment(std::string_view line) { return line.empty() || line[0] != ';'; }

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

// A run of the copy of whole lines against one of the same file line by line: the same copy,
// reads, writes and lines, and the host reached at the same lines.
void ExpectSameRun(CopyRun& one_by_one, const CopyRun& whole) {
  EXPECT_EQ(one_by_one.copy, whole.copy);
  EXPECT_EQ(one_by_one.read_sizes, whole.read_sizes);
  EXPECT_EQ(one_by_one.write_sizes, whole.write_sizes);
  EXPECT_EQ(one_by_one.lines, whole.lines);
  for (const auto& [lines, calls] : whole.calls_after) {
    EXPECT_EQ(one_by_one.calls_after[lines], calls) << "after " << lines << " lines";
  }
}

// The ways of finding line ends that CopyWholeLines may take, as far as this processor has them.
enum class ScanKind { kPlain, kSse2, kAvx2 };
std::vector<ScanKind> Scans() {
  std::vector<ScanKind> scans{ScanKind::kPlain};
#if FOLIWELD_X86
  scans.push_back(ScanKind::kSse2);
  if (ProcessorHasAvx2()) {
    scans.push_back(ScanKind::kAvx2);
  } else {
    std::printf("this processor has no AVX2: the AVX2 scan is not tried\n");
  }
#endif
  return scans;
}

// What the copies here do with a line: one that begins with ";" stops the copy of whole lines; one
// that begins with "!" is written in brackets, and one that holds a "." in braces, by the handler
// of the copy or by the line loop; every other line is copied as it stands. So a line that the
// copy took whole blocks at a time, against its marks, would show.
std::string Converted(std::string_view line) {
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) about "[" + text + "]".
  auto enclosed = [line](char open, char close) {
    std::string text(1, open);
    text.append(line);
    text.push_back(close);
    return text;
  };
  if (!line.empty() && line[0] == '!') return enclosed('[', ']');
  if (line.find('.') != std::string_view::npos) return enclosed('{', '}');
  return std::string(line);
}

uint32_t CopyWith(ScanKind scan, bool whole_blocks, TextFile& in, TextFile& out, uint32_t most) {
  auto choose = [](std::string_view line) {
    if (!NoComment(line)) return LineChoice::kStop;
    return Converted(line) == line ? LineChoice::kTake : LineChoice::kHandle;
  };
  auto handle = [&out](std::string_view line) {
    WriteText(out, Converted(line));
    WriteLineEnd(out);
  };
  LineMarks marks;
  marks.starts[0] = ';';
  marks.starts[1] = '!';
  marks.held = '.';
  marks.has_held = true;
  marks.whole_blocks = whole_blocks;
  switch (scan) {
#if FOLIWELD_X86
    case ScanKind::kSse2:
      return CopyWholeLinesSse2(in, out, most, marks, choose, handle);
    case ScanKind::kAvx2:
      return CopyWholeLinesAvx2(in, out, most, marks, choose, handle);
#endif
    default:
      return CopyWholeLinesWith<PlainScan>(in, out, most, marks, choose, handle);
  }
}

template <typename Most>
CopyRun CopyLines(const std::string& contents, int32_t size, Most most,
                  ScanKind scan = ScanKind::kPlain, bool whole_blocks = false) {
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
  CopyRun run;
  for (;;) {
    uint32_t asked = most();
    if (asked != 0) {
      uint32_t copied = CopyWith(scan, whole_blocks, in, out, asked);
      EXPECT_LE(copied, asked);
      run.whole_lines += copied;
      run.lines += copied;
      run.calls_after[run.lines] = {host.read_sizes().size(), host.write_sizes().size()};
    }
    if (AtEndOfText(in) || run.lines > 100000) break;
    Text line;
    ReadTextLine(in, line);
    WriteText(out, Converted(line));
    WriteLineEnd(out);
    ++run.lines;
    run.calls_after[run.lines] = {host.read_sizes().size(), host.write_sizes().size()};
  }
  EXPECT_EQ(run.lines, in.lines_read) << "every line taken is counted, whichever way it went";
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
// Text mostly of plain lines ending in CR LF, which whole blocks can be taken of, with now and
// then a marked line, another line end, a long line or a Ctrl-Z.
std::string MostlyPlainFile(GeneratedFiles& random) {
  static const char kBytes[] = {'a', 'b', 'Z', ' ', ' ', 'e', '\x8a', '\t'};
  std::string contents;
  int lines = 20 + static_cast<int>(random.Next(400));
  for (int k = 0; k < lines; ++k) {
    uint32_t length = random.Next(12) == 0 ? random.Next(300) : random.Next(90);
    std::string line(length, ' ');
    for (char& c : line) c = kBytes[random.Next(sizeof kBytes)];
    switch (random.Next(30)) {
      case 0:
        line.insert(0, 1, random.Next(2) ? ';' : '!');
        break;
      case 1:
        line.insert(random.Next(static_cast<uint32_t>(line.size()) + 1), 1, '.');
        break;
      default:
        break;
    }
    contents += line;
    switch (random.Next(40)) {
      case 0:
        contents += '\n';
        break;
      case 1:
        contents += '\r';
        break;
      default:
        contents += "\r\n";
    }
  }
  if (random.Next(10) == 0)
    contents.insert(random.Next(static_cast<uint32_t>(contents.size())), 1, '\x1a');
  return contents;
}

TEST(WholeLinesTest, CopyWholeLinesActsAsReadingAndWritingEachLine) {
  GeneratedFiles generated;
  uint32_t whole_lines = 0;
  for (int file_number = 0; file_number < 90; ++file_number) {
    std::string contents = file_number % 3 == 2 ? MostlyPlainFile(generated) : generated.File();
    SCOPED_TRACE("file " + std::to_string(file_number));
    for (int32_t size : {0, 512, 16384}) {
      SCOPED_TRACE("buffer " + std::to_string(size == 0 ? 128 : size));
      CopyRun one_by_one = CopyLines(contents, size, [] { return 0u; });
      for (ScanKind scan : Scans()) {
        for (bool whole_blocks : {false, true}) {
          SCOPED_TRACE("scan " + std::to_string(static_cast<int>(scan)) +
                       (whole_blocks ? ", whole blocks" : ""));
          GeneratedFiles asks;  // the same numbers of lines asked for, for every scan
          CopyRun whole = CopyLines(
              contents, size, [&asks] { return asks.Next(120); }, scan, whole_blocks);
          ExpectSameRun(one_by_one, whole);
          whole_lines += whole.whole_lines;
        }
      }
    }
  }
  EXPECT_GT(whole_lines, 3000u) << "most lines are taken whole";
}

// Text of long quiet stretches, whose blocks go in runs: short plain lines ending in CR LF, lines
// long enough that blocks without a LF come one, two or three in a row, lines of 255 and 256
// characters, and seldom a marked line, another line end or a Ctrl-Z.
std::string QuietFile(GeneratedFiles& random) {
  std::string contents;
  int lines = 100 + static_cast<int>(random.Next(1500));
  for (int k = 0; k < lines; ++k) {
    uint32_t length = random.Next(40);
    switch (random.Next(30)) {
      case 0:
        length = 64 + random.Next(200);
        break;
      case 1:
        length = 255 + random.Next(2);
        break;
      default:
        break;
    }
    std::string line(length, 'w');
    if (random.Next(200) == 0) line.insert(0, 1, random.Next(2) ? ';' : '!');
    if (random.Next(300) == 0)
      line.insert(random.Next(static_cast<uint32_t>(line.size()) + 1), 1, '.');
    contents += line;
    contents += random.Next(400) == 0 ? "\n" : "\r\n";
  }
  if (random.Next(4) == 0) {
    contents.insert(random.Next(static_cast<uint32_t>(contents.size())), 1, '\x1a');
  }
  return contents;
}

// The same for runs of quiet blocks, with every line asked for as the converter asks, or some.
TEST(WholeLinesTest, CopyWholeLinesTakesQuietRunsAsReadingAndWritingEachLine) {
  GeneratedFiles generated;
  uint64_t lines = 0;
  uint64_t whole_lines = 0;
  for (int file_number = 0; file_number < 40; ++file_number) {
    std::string contents = QuietFile(generated);
    SCOPED_TRACE("file " + std::to_string(file_number));
    for (int32_t size : {512, 16384}) {
      SCOPED_TRACE("buffer " + std::to_string(size));
      CopyRun one_by_one = CopyLines(contents, size, [] { return 0u; });
      for (ScanKind scan : Scans()) {
        SCOPED_TRACE("scan " + std::to_string(static_cast<int>(scan)));
        GeneratedFiles asks;
        auto ask = [&asks] { return asks.Next(4) == 0 ? 1 + asks.Next(3000) : UINT32_MAX; };
        CopyRun whole = CopyLines(contents, size, ask, scan, true);
        ExpectSameRun(one_by_one, whole);
        lines += whole.lines;
        whole_lines += whole.whole_lines;
      }
    }
  }
  EXPECT_GT(whole_lines * 10, lines * 9) << "nearly every line is taken whole";
}

// A handled line is handed over only where the output buffer has room for the most that its
// handler may write, so that the buffer never fills, and nothing reaches the host, inside the
// handler: a write that failed there would stop the run before the progress of the lines copied
// in front of it is shown. The handler here writes the line and a block of kMaxLineLength
// characters after it, each with its line end; the lines between are of every length.
TEST(WholeLinesTest, AHandledLineHasRoomForTheMostItsHandlerWrites) {
  const std::string block(kMaxLineLength, 'b');
  std::string contents;
  std::string expected;
  for (int k = 0; k < 600; ++k) {
    const std::string line =
        k % 3 == 0 ? "!handled " + std::to_string(k) : std::string(k % 97, 'p');
    contents += line + "\r\n";
    expected += line + "\r\n";
    if (line[0] == '!') expected += block + "\r\n";
  }
  for (int32_t size : {512, 16384}) {
    SCOPED_TRACE("buffer " + std::to_string(size));
    FakeHost host;
    host.AddFile("IN.TXT", contents);
    Runtime runtime(host);
    TextFile in;
    TextFile out;
    SetFileName(runtime, in, "IN.TXT");
    SetFileName(runtime, out, "OUT.NEW");
    AttachTextBuffer(in, size);
    AttachTextBuffer(out, size);
    OpenTextRead(in);
    CreateTextWrite(out);
    auto write = [&out, &block](std::string_view line) {
      WriteLine(out, line);
      if (line[0] == '!') WriteLine(out, block);
    };
    auto choose = [](std::string_view line) {
      return !line.empty() && line[0] == '!' ? LineChoice::kHandle : LineChoice::kTake;
    };
    uint32_t handled = 0;
    auto handle = [&](std::string_view line) {
      const uint64_t writes = host.Count(HostEvent::kWrite);
      write(line);
      EXPECT_EQ(writes, host.Count(HostEvent::kWrite)) << "the buffer filled in the handler";
      ++handled;
    };
    LineMarks marks;
    marks.starts[0] = marks.starts[1] = '!';
    marks.whole_blocks = true;
    while (true) {
      CopyWholeLines(in, out, UINT32_MAX, marks, choose, handle);
      if (AtEndOfText(in)) break;
      Text line;
      ReadTextLine(in, line);
      write(line.View());
    }
    CloseTextFile(in);
    CloseTextFile(out);
    EXPECT_EQ(0, runtime.IoStatus);
    EXPECT_EQ(expected, host.FileContents("OUT.NEW"));
    EXPECT_GT(handled, 50u) << "many lines are handled where they lie";
  }
}

// Which lines go whole, in a 512-byte buffer: CopyWholeLines is asked once, after the first fill,
// to take the lines that neither start with ";" nor hold a ".", line by line and whole blocks at a
// time. The lines after a few short ones fill the block in which a line before them ends.
TEST(WholeLinesTest, CopyWholeLinesTakesOnlyLinesThatLieWhole) {
  struct Case {
    std::string contents;
    uint32_t most;
    uint32_t copied;
  };
  const std::string kLongest(255, 'x');
  std::string short_lines;
  for (int i = 0; i < 20; ++i) short_lines += "cd\r\n";
  const Case cases[] = {
      {"ab\r\ncd\r\n;x\r\nef\r\n", 10, 2},  // up to a line that starts with a stop
      {"\r\n\r\n;\r\n", 10, 2},             // empty lines go
      {"ab\r\ncd\r\nef\r\n", 2, 2},         // no more than asked
      {"ab\rcd\r\n", 10, 2},                // a lone CR ends a line
      {"ab\r\ncd\nef\r\n", 10, 3},          // and so does a lone LF
      {"ab\n\ncd\n\rx", 10, 4},             // LF LF and LF CR are two line ends
      {"ab\ncd\n", 10, 2},                  // a LF needs no byte after it
      {"ab\r\n\x1a"
       "cd\r\n",
       10, 1},                                 // the text ends at a Ctrl-Z
      {"ab\r\ncd\r", 10, 1},                   // the byte after the last CR is unknown
      {"ab\r\ncd", 10, 1},                     // the last line has no end
      {kLongest + "\r\nab\r\n", 10, 2},        // 255 characters
      {"x" + kLongest + "\r\nab\r\n", 10, 0},  // 256 characters are cut
      {"ab\r\nx" + kLongest + "\r\n", 10, 1},  // also after a line
      {"ab\r\n" + kLongest + "\r\n" + short_lines, 30, 22},  // 255, ending in a whole block
      {"ab\r\nx" + kLongest + "\r\n" + short_lines, 30, 1},  // 256 there are cut
      {"ab\r\n." + std::string(70, 'y') + "\r\n" + short_lines, 30, 1},   // a "." first
      {"ab\r\ny." + std::string(70, 'y') + "\r\n" + short_lines, 30, 1},  // and second
      {"ab\r\n" + std::string(70, 'y') + "\r\n" + short_lines, 30, 22},   // none
  };
  auto keep = [](std::string_view line) {
    return NoComment(line) && line.find('.') == std::string_view::npos;
  };
  auto choose = [&keep](std::string_view line) {
    return keep(line) ? LineChoice::kTake : LineChoice::kStop;
  };
  auto handle = [](std::string_view) {};
  LineMarks marks;
  marks.starts[0] = marks.starts[1] = ';';
  marks.held = '.';
  marks.has_held = true;
  for (bool whole_blocks : {false, true}) {
    marks.whole_blocks = whole_blocks;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.contents) + (whole_blocks ? ", whole blocks" : ""));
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
      EXPECT_EQ(0u, CopyWholeLines(in, out, c.most, keep)) << "nothing read yet";
      ASSERT_FALSE(AtEndOfText(in));
      EXPECT_EQ(c.copied, CopyWholeLines(in, out, c.most, marks, choose, handle));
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
}

}  // namespace
}  // namespace foliweld
