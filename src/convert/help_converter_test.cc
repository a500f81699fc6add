#include "convert/help_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "index/page_ref.h"
#include "run/run_state.h"
#include "support/fake_host.h"
#include "support/test_support.h"
#include "text/test_country.h"

namespace foliweld {
namespace {

using test_support::Crs;
using test_support::ExitCodeOf;
using test_support::Shown;

using namespace std::string_literals;  // for inputs that hold control characters

// The three lines of a manual page block as they stand in a copy.
std::string Block(const std::string& page) {
  // The leading line end is the block's empty first line, since the text before a block has
  // already been ended. The last line end is the one that FlushPendingBlock adds through
  // WriteLine.
  return "\r\n;!MANPAGE\r\nReference: Pg " + page + "\r\n";
}

// A help tree on a fake host and one conversion of it, set up as the driver leaves things
// after the index is loaded: the table created and filled, the allocation policy in force.
struct Conversion {
  // The order of these three matters: members are built in the order they are declared, and
  // runtime is built on host, run on runtime.
  FakeHost host;
  Runtime runtime{host};
  RunState run{runtime};
  int exit_code = -1;  // -1 while the conversion returned normally
  // Length of the host's console text when the last Run began, so that Console() leaves out
  // whatever was written earlier.
  size_t console_from = 0;

  Conversion() { StartRun(run); }
  // Makes a page record for the page and enters it in the table under the name. The reference is
  // returned so that a test can read the record's topic number after the run.
  HeapRef Ident(std::string_view name, std::string_view page) {
    HeapRef ref = NewPageRef(runtime, page);
    run.IdentTable.Add(name, ref);
    EXPECT_EQ(0, run.IdentTable.TakeStatus());
    return ref;
  }
  int16_t TopicOf(HeapRef ref) { return PageRef(runtime.heap(), ref).TopicNumber(); }

  // The flush is inside the guarded call, so it is reached only when the conversion returns, and
  // it hands the console text still held back to the host. With the default depth of 0 the file is
  // converted as a top-level file, with its built-in buffers.
  Conversion& Run(std::string_view name = "COMV.TXT", uint16_t depth = 0) {
    console_from = host.console().size();
    exit_code = ExitCodeOf([&] {
      ConvertHelpFile(run, name, depth);
      runtime.console().Flush();
    });
    return *this;
  }
  // What the conversion wrote to the console, up to the run summary.
  std::string Console() const {
    // When there is no summary, find answers npos and substr then keeps the whole text.
    std::string written = host.console().substr(console_from);
    return written.substr(0, written.find("\r\nSummary:\r\n"));
  }
  // Expects console text that ends with CR LF and answers what stands between that and the CR or
  // LF before it. For "A\r\nBC\r\n" the size is 7, end is 5, start is 2, and the answer is the 2
  // characters from index 3, "BC". Without an earlier line end, start is npos and start + 1 wraps
  // to 0, so the length is end itself.
  std::string LastConsoleLine() const {
    const std::string& all = host.console();
    size_t end = all.size() >= 2 ? all.size() - 2 : 0;
    size_t start = all.find_last_of("\r\n", end == 0 ? 0 : end - 1);
    return all.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
  }
};

TEST(HelpConverterTest, DemoFileWithBiasOldBlockAndInclude) {
  Conversion c;
  HeapRef alpha = c.Ident("Alpha", "12");
  HeapRef beta = c.Ident("Beta", "30");
  HeapRef gamma = c.Ident("Gamma", "31");
  c.host.AddFile("COMV.TXT",
                 ";Demo topics\r\n!BIAS 100\r\n!TOPIC 1 Alpha\r\nAlpha starts the engine.\r\n\r\n"
                 ";!MANPAGE\r\nReference: Pg 11\r\n!TOPIC 2 Beta\r\nBeta stops it.\r\n"
                 "!include parts\\more.txt\r\n!TOPIC 3 Gamma\r\nGamma waits.\r\n");
  c.host.AddFile("PARTS\\MORE.TXT", ";More about the engine\r\nSee Alpha and Beta.\r\n");
  c.Run();
  EXPECT_EQ(-1, c.exit_code);
  // The block of page 12 takes the place of the old block, behind the empty line that stays. The
  // block of page 30 waits across the include directive, which does not flush it, and is written
  // in front of the next topic directive. The block of page 31 is written after the last line.
  EXPECT_EQ(";Demo topics\r\n!BIAS 100\r\n!TOPIC 1 Alpha\r\nAlpha starts the engine.\r\n\r\n" +
                Block("12") + "!TOPIC 2 Beta\r\nBeta stops it.\r\n!include PARTS\\MORE.NEW\r\n" +
                Block("30") + "!TOPIC 3 Gamma\r\nGamma waits.\r\n" + Block("31"),
            c.host.FileContents("C:\\COMV.NEW"));
  EXPECT_EQ(";More about the engine\r\nSee Alpha and Beta.\r\n",
            c.host.FileContents("C:\\PARTS\\MORE.NEW"));
  // The bias of 100 was read before the first topic directive, so the numbers 1, 2 and 3 become
  // 101, 102 and 103.
  EXPECT_EQ(101, c.TopicOf(alpha));
  EXPECT_EQ(102, c.TopicOf(beta));
  EXPECT_EQ(103, c.TopicOf(gamma));
  EXPECT_EQ(100, c.run.TopicBias);
  // Twelve lines, the dropped reference line counted too; the included file's progress line
  // opens and closes while the including one is at its tenth line.
  const std::string top = "    COMV.TXT -> COMV.NEW";
  const std::string more = "    MORE.TXT -> MORE.NEW";
  // The number that closes a progress line is one more than the lines read, because the counter
  // starts at 1: 12 lines close with 13, and the 2 lines of the included file with 3.
  EXPECT_EQ(Shown(1, top) + Crs(10) + Shown(1, more) + Crs(2) + Shown(3, more) + "\r\n" + Crs(2) +
                Shown(13, top) + "\r\n",
            c.Console());
}

// Alpha is the one identifier in the table, with page 12, so b12 in an expected copy shows exactly
// where the waiting block was written. "!TOPIC 2 Other" matches nothing and queues no block of its
// own, but it still writes the one that waits.
TEST(HelpConverterTest, LineKindsAndWhereQueuedBlocksAreWritten) {
  struct Case {
    const char* label;
    std::string input;
    std::string copy;
  };
  const std::string b12 = Block("12");
  // After a marker, after_old_marker claims the next line before its own kind counts: a second
  // marker is dropped as that line and clears the flag, so "Kept." passes. For the same reason
  // MISSING.TXT is never opened. In the Ctrl-Z case the literal is split after \x1A, because the C
  // that follows would otherwise be read as one more hexadecimal digit.
  const Case cases[] = {
      {"a comment line writes the queued block in front of itself",
       "!TOPIC 1 Alpha\r\nText.\r\n;note\r\nMore.\r\n",
       "!TOPIC 1 Alpha\r\nText.\r\n" + b12 + ";note\r\nMore.\r\n"},
      {"a topic directive writes the block of the topic before it",
       "!TOPIC 1 Alpha\r\n!TOPIC 2 Alpha\r\n",
       "!TOPIC 1 Alpha\r\n" + b12 + "!TOPIC 2 Alpha\r\n" + b12},
      {"the old block marker in lower case goes with the line after it",
       "Text.\r\n;!manpage\r\nReference: Pg 11\r\nMore.\r\n", "Text.\r\nMore.\r\n"},
      {"a marker followed by a blank is a comment line",
       "!TOPIC 1 Alpha\r\n;!MANPAGE \r\nKept.\r\n",
       "!TOPIC 1 Alpha\r\n" + b12 + ";!MANPAGE \r\nKept.\r\n"},
      {"a marker preceded by a blank is an ordinary line",
       "!TOPIC 1 Alpha\r\n ;!MANPAGE\r\nKept.\r\n",
       "!TOPIC 1 Alpha\r\n ;!MANPAGE\r\nKept.\r\n" + b12},
      {"a marker on the last line is dropped alone", "Text.\r\n;!MANPAGE\r\n", "Text.\r\n"},
      {"a marker on the last line without line end", "Text.\r\n;!MANPAGE", "Text.\r\n"},
      {"a marker after a marker is the dropped line; the line after it stays",
       ";!MANPAGE\r\n;!MANPAGE\r\nKept.\r\n", "Kept.\r\n"},
      {"a topic directive after a marker is dropped unmatched",
       ";!MANPAGE\r\n!TOPIC 1 Alpha\r\nText.\r\n", "Text.\r\n"},
      {"an include directive after a marker is dropped unconverted",
       ";!MANPAGE\r\n!INCLUDE MISSING.TXT\r\nText.\r\n", "Text.\r\n"},
      {"an old block found again is replaced where it stood, its empty line kept",
       "!TOPIC 1 Alpha\r\nText.\r\n\r\n;!MANPAGE\r\nReference: Pg 11\r\n!TOPIC 2 Other\r\n",
       "!TOPIC 1 Alpha\r\nText.\r\n\r\n" + b12 + "!TOPIC 2 Other\r\n"},
      {"directive words need their blank",
       "!BIAS\r\n!TOPIC\tAlpha\r\n!INCLUDE\r\n!TOPIC1 Alpha\r\n!INCLUDEX.TXT\r\n",
       "!BIAS\r\n!TOPIC\tAlpha\r\n!INCLUDE\r\n!TOPIC1 Alpha\r\n!INCLUDEX.TXT\r\n"},
      {"a directive word after a blank is an ordinary line",
       " !TOPIC 1 Alpha\r\n !INCLUDE MISSING.TXT\r\n",
       " !TOPIC 1 Alpha\r\n !INCLUDE MISSING.TXT\r\n"},
      {"directives in any letter case", "!topic 1 alpha\r\n", "!topic 1 alpha\r\n" + b12},
      {"other lines beginning with ! are copied", "!NOTE this\r\n!\r\n", "!NOTE this\r\n!\r\n"},
      {"a line of 300 characters keeps its first 255", std::string(300, 'x') + "\r\nB\r\n",
       std::string(255, 'x') + "\r\nB\r\n"},
      {"a Ctrl-Z ends the text",
       "A\r\nB\x1A"
       "C\r\nD\r\n",
       "A\r\nB\r\n"},
      {"a last line without line end gets one", "A\r\nB", "A\r\nB\r\n"},
      {"lines ended by CR alone are written with CR LF", "A\rB\r", "A\r\nB\r\n"},
      {"the block of the last topic is written at the end of the file", "!TOPIC 1 Alpha\r\nText.",
       "!TOPIC 1 Alpha\r\nText.\r\n" + b12},
      {"an empty file gives an empty copy", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Conversion c;
    c.Ident("Alpha", "12");
    c.host.AddFile("COMV.TXT", k.input);
    c.Run();
    EXPECT_EQ(-1, c.exit_code) << c.host.console();
    EXPECT_EQ(k.copy, c.host.FileContents("COMV.NEW"));
  }
}

// With no line read, the counter still has the 1 it was given at the start, and CloseFiles shows
// that number. The copy exists all the same, since OpenFiles creates it before the first line is
// looked for.
TEST(HelpConverterTest, EmptyFileClosesItsProgressLineWithOne) {
  Conversion c;
  c.host.AddFile("COMV.TXT", "");
  c.Run();
  EXPECT_EQ(Shown(1, "    COMV.TXT -> COMV.NEW") + "\r\n", c.Console());
  EXPECT_TRUE(c.host.HasFile("C:\\COMV.NEW"));
}

TEST(HelpConverterTest, BiasDirectiveSetsTheBiasOnlyForAValidNumber) {
  struct Case {
    std::string line;
    int16_t bias;  // TopicBias afterwards, from 9 before
  };
  // The number wraps to 16 bits without an error: 40000 - 65536 = -25536. An argument that is
  // empty or not one whole number leaves the 9 in place, and so does a word that is not followed
  // by a blank. Blanks and tabs around the number are trimmed first.
  const Case cases[] = {
      {"!BIAS -5", -5},        {"!bias 7", 7},   {"!BIAS   +3 \t", 3},
      {"!BIAS 40000", -25536}, {"!BIAS 12x", 9}, {"!BIAS ", 9},
      {"!BIAS 1 2", 9},        {"!BIAS\t5", 9},  {"!BIASES 5", 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    Conversion c;
    c.run.TopicBias = 9;
    c.host.AddFile("COMV.TXT", k.line + "\r\n");
    c.Run();
    EXPECT_EQ(k.bias, c.run.TopicBias);
    EXPECT_EQ(k.line + "\r\n", c.host.FileContents("COMV.NEW"));
  }
}

// The bias is kept in RunState, which all conversions of a run share, and not in the state of one
// file. The includer's topic 1 therefore becomes 50 + 1 = 51.
TEST(HelpConverterTest, BiasSetInAnIncludedFileStaysInForceAfterTheInclude) {
  Conversion c;
  HeapRef alpha = c.Ident("Alpha", "12");
  c.host.AddFile("COMV.TXT", "!INCLUDE PART.TXT\r\n!TOPIC 1 Alpha\r\n");
  c.host.AddFile("PART.TXT", "!BIAS 50\r\n");
  c.Run();
  EXPECT_EQ(51, c.TopicOf(alpha));
}

// The directive word keeps its letter case, while the name is upper-cased, trimmed at both ends
// and given the extension .NEW. A dot in a directory name, as in sub.d, does not count as the
// start of an extension, and ".." stays in the directive although the file itself is found through
// the expanded path. Labels pad the source name to 12 characters on the left, so MORE gets 8
// blanks and the 13 characters of APPENDIX1.TXT get none.
TEST(HelpConverterTest, IncludeDirectiveIsRewrittenToNameTheCopyOfItsFile) {
  struct Case {
    std::string directive;
    std::string rewritten;
    std::string source;  // full name of the included file
    std::string copy;    // full name of its copy
    std::string label;   // its progress label
  };
  // Current directory WORK: include names are taken relative to it.
  const Case cases[] = {
      {"!include parts\\more.txt", "!include PARTS\\MORE.NEW", "C:\\WORK\\PARTS\\MORE.TXT",
       "C:\\WORK\\PARTS\\MORE.NEW", "    MORE.TXT -> MORE.NEW"},
      {"!INCLUDE more", "!INCLUDE MORE.NEW", "C:\\WORK\\MORE", "C:\\WORK\\MORE.NEW",
       "        MORE -> MORE.NEW"},
      {"!INCLUDE C:more.txt", "!INCLUDE C:MORE.NEW", "C:\\WORK\\MORE.TXT", "C:\\WORK\\MORE.NEW",
       "    MORE.TXT -> MORE.NEW"},
      {"!INCLUDE \\more.txt", "!INCLUDE \\MORE.NEW", "C:\\MORE.TXT", "C:\\MORE.NEW",
       "    MORE.TXT -> MORE.NEW"},
      {"!INCLUDE ..\\up.txt", "!INCLUDE ..\\UP.NEW", "C:\\UP.TXT", "C:\\UP.NEW",
       "      UP.TXT -> UP.NEW"},
      {"!INCLUDE sub.d\\more.txt", "!INCLUDE SUB.D\\MORE.NEW", "C:\\WORK\\SUB.D\\MORE.TXT",
       "C:\\WORK\\SUB.D\\MORE.NEW", "    MORE.TXT -> MORE.NEW"},
      {"!Include \t \x01more.txt \x02\t"s, "!Include MORE.NEW", "C:\\WORK\\MORE.TXT",
       "C:\\WORK\\MORE.NEW", "    MORE.TXT -> MORE.NEW"},
      {"!INCLUDE appendix1.txt", "!INCLUDE APPENDIX1.NEW", "C:\\WORK\\APPENDIX1.TXT",
       "C:\\WORK\\APPENDIX1.NEW", "APPENDIX1.TXT -> APPENDIX1.NEW"},
      // "/" separates as "\" does, and is written as "\".
      {"!include v1.0/a.txt", "!include V1.0\\A.NEW", "C:\\WORK\\V1.0\\A.TXT",
       "C:\\WORK\\V1.0\\A.NEW", "       A.TXT -> A.NEW"},
      {"!INCLUDE /top.txt", "!INCLUDE \\TOP.NEW", "C:\\TOP.TXT", "C:\\TOP.NEW",
       "     TOP.TXT -> TOP.NEW"},
      {"!INCLUDE Sub/Deeper\\../x.txt", "!INCLUDE SUB\\DEEPER\\..\\X.NEW", "C:\\WORK\\SUB\\X.TXT",
       "C:\\WORK\\SUB\\X.NEW", "       X.TXT -> X.NEW"},
      {"!INCLUDE c:/more.txt", "!INCLUDE C:\\MORE.NEW", "C:\\MORE.TXT", "C:\\MORE.NEW",
       "    MORE.TXT -> MORE.NEW"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.directive);
    Conversion c;
    c.host.SetDirectory('C', "WORK");
    c.host.AddFile("COMV.TXT", k.directive + "\r\n");
    c.host.AddFile(k.source, "Inner.\r\n");
    c.Run();
    EXPECT_EQ(-1, c.exit_code) << c.host.console();
    EXPECT_EQ(k.rewritten + "\r\n", c.host.FileContents("C:\\WORK\\COMV.NEW"));
    EXPECT_EQ("Inner.\r\n", c.host.FileContents(k.copy));
    // The included file has one line, so its progress line closes with 2.
    EXPECT_NE(std::string::npos, c.Console().find(Shown(2, k.label) + "\r\n")) << c.Console();
  }
}

// Two files of one directory named with "/" have copies of their own in that directory.
TEST(HelpConverterTest, FilesNamedWithSlashesKeepTheirDirectory) {
  Conversion c;
  c.host.AddFile("COMV.TXT", "!INCLUDE v1.0/a.txt\r\n!INCLUDE v1.0/b.txt\r\n");
  c.host.AddFile("V1.0\\A.TXT", "From A.\r\n");
  c.host.AddFile("V1.0\\B.TXT", "From B.\r\n");
  c.Run();
  EXPECT_EQ(-1, c.exit_code) << c.host.console();
  EXPECT_EQ("!INCLUDE V1.0\\A.NEW\r\n!INCLUDE V1.0\\B.NEW\r\n", c.host.FileContents("COMV.NEW"));
  EXPECT_EQ("From A.\r\n", c.host.FileContents("C:\\V1.0\\A.NEW"));
  EXPECT_EQ("From B.\r\n", c.host.FileContents("C:\\V1.0\\B.NEW"));
  // V1.NEW is the name that both copies would share if "/" were not a separator and the dot in
  // v1.0 were taken for the start of the extension.
  EXPECT_FALSE(c.host.HasFile("C:\\V1.NEW"));
}

TEST(HelpConverterTest, IncludeNamesAreRelativeToTheCurrentDirectoryNotTheIncluder) {
  Conversion c;
  c.host.SetDirectory('C', "WORK");
  c.host.AddFile("COMV.TXT", "!INCLUDE PARTS\\MORE.TXT\r\n");
  c.host.AddFile("PARTS\\MORE.TXT", "!INCLUDE OTHER.TXT\r\n");
  // Both candidates exist with different contents, so a name taken relative to the includer would
  // show up as a wrong copy and not merely as a failed open.
  c.host.AddFile("OTHER.TXT", "Beside COMV.\r\n");
  c.host.AddFile("PARTS\\OTHER.TXT", "Beside MORE.\r\n");
  c.Run();
  EXPECT_EQ(-1, c.exit_code) << c.host.console();
  EXPECT_EQ("!INCLUDE OTHER.NEW\r\n", c.host.FileContents("C:\\WORK\\PARTS\\MORE.NEW"));
  EXPECT_EQ("Beside COMV.\r\n", c.host.FileContents("C:\\WORK\\OTHER.NEW"));
  EXPECT_FALSE(c.host.HasFile("C:\\WORK\\PARTS\\OTHER.NEW"));
}

// An include directive is the one directive that leaves a waiting block alone when it is met. The
// block belongs to the includer's own state, so the nested conversion cannot write it into
// PART.NEW either.
TEST(HelpConverterTest, BlockQueuedBeforeAnIncludeIsWrittenAfterTheDirective) {
  Conversion c;
  c.Ident("Alpha", "12");
  c.host.AddFile("COMV.TXT", "!TOPIC 1 Alpha\r\n!INCLUDE PART.TXT\r\nText.\r\n");
  c.host.AddFile("PART.TXT", "Part.\r\n");
  c.Run();
  EXPECT_EQ("!TOPIC 1 Alpha\r\n!INCLUDE PART.NEW\r\nText.\r\n" + Block("12"),
            c.host.FileContents("COMV.NEW"));
  EXPECT_EQ("Part.\r\n", c.host.FileContents("PART.NEW"));
}

// The second conversion finds PART.NEW already written in this run, but from the same source, so
// it may replace it. It is not circular either: only files whose conversion is still under way are
// compared, and the first one has ended.
TEST(HelpConverterTest, FileIncludedTwiceIsConvertedTwice) {
  Conversion c;
  c.host.AddFile("COMV.TXT", "!INCLUDE PART.TXT\r\n!include part.txt\r\n");
  c.host.AddFile("PART.TXT", "Part.\r\n");
  c.Run();
  EXPECT_EQ(-1, c.exit_code) << c.host.console();
  EXPECT_EQ("!INCLUDE PART.NEW\r\n!include PART.NEW\r\n", c.host.FileContents("COMV.NEW"));
  EXPECT_EQ("Part.\r\n", c.host.FileContents("PART.NEW"));
  const std::string closed = Shown(2, "    PART.TXT -> PART.NEW") + "\r\n";
  const std::string console = c.Console();
  size_t first = console.find(closed);
  ASSERT_NE(std::string::npos, first) << console;
  // The search goes on behind the first match, so this holds only if the progress line was closed
  // a second time.
  EXPECT_NE(std::string::npos, console.find(closed, first + 1)) << console;
}

TEST(HelpConverterTest, IncludedFilesUseLargeBuffersAndTheTopLevelFileTheBuiltInOnes) {
  Conversion c;
  std::string part;
  for (int i = 0; i < 200; ++i) part += std::string(100, 'p') + "\r\n";  // 20400 bytes
  std::string top = "!INCLUDE PART.TXT\r\n";
  for (int i = 0; i < 3; ++i) top += std::string(100, 't') + "\r\n";  // 325 bytes in all
  c.host.AddFile("COMV.TXT", top);
  c.host.AddFile("PART.TXT", part);
  const uint32_t free_before = c.runtime.heap().FreeBytes();
  c.Run();
  EXPECT_EQ(-1, c.exit_code) << c.host.console();
  EXPECT_EQ(part, c.host.FileContents("PART.NEW"));
  EXPECT_EQ("!INCLUDE PART.NEW\r\n" + top.substr(19), c.host.FileContents("COMV.NEW"));
  // The top-level file's first fill, then the included file's two fills and its end, then the
  // rest of the top-level file and its end.
  EXPECT_EQ((std::vector<uint32_t>{128, 16384, 16384, 16384, 128, 128, 128}), c.host.read_sizes());
  // The included copy in full buffers and its rest at close, then the top-level copy.
  EXPECT_EQ((std::vector<uint32_t>{16384, 4016, 128, 128, 69}), c.host.write_sizes());
  EXPECT_EQ(free_before, c.runtime.heap().FreeBytes()) << "buffers not given back";
}

TEST(HelpConverterTest, IncludedFileKeepsTheBuiltInBufferWhenMemoryIsShort) {
  Conversion c;
  c.host.AddFile("COMV.TXT", "!INCLUDE PART.TXT\r\n");
  std::string part;
  for (int i = 0; i < 3; ++i) part += std::string(100, 'p') + "\r\n";
  c.host.AddFile("PART.TXT", part);
  c.runtime.heap().RefuseRequest(1);  // the included file's read buffer
  c.Run();
  EXPECT_EQ(-1, c.exit_code) << c.host.console();
  EXPECT_EQ(part, c.host.FileContents("PART.NEW"));
  // The top-level file's 19 bytes take one read, the included file's 306 bytes take four (128,
  // 128, 50 and the end), and the top-level file's end takes the last.
  EXPECT_EQ((std::vector<uint32_t>{128, 128, 128, 128, 128, 128}), c.host.read_sizes());
  // Only the first request was refused. The included copy still got its large buffer and goes out
  // in one write of 306 bytes, where 128-byte buffers would have needed three.
  EXPECT_EQ((std::vector<uint32_t>{306, 19}), c.host.write_sizes());
}

TEST(HelpConverterTest, MissingIncludeEndsTheRunLeavingWholeBuffersOfTheCopies) {
  Conversion c;
  std::string top;
  // Each line has 6 + 55 + 2 = 63 bytes, so the five come to 315: two full buffers of 128 and 59
  // bytes over.
  for (int i = 1; i <= 5; ++i) top += "Line " + std::to_string(i) + std::string(55, '.') + "\r\n";
  std::string part;
  for (int i = 0; i < 200; ++i) part += std::string(100, 'p') + "\r\n";
  c.host.AddFile("COMV.TXT", top + "!INCLUDE PART.TXT\r\nAfter.\r\n");
  c.host.AddFile("PART.TXT", part + "!INCLUDE X.TXT\r\nAfter.\r\n");
  c.Run();
  EXPECT_EQ(255, c.exit_code);
  EXPECT_EQ("Unable to Open C:\\X.TXT; Error=2", c.LastConsoleLine());
  EXPECT_EQ(std::string::npos, c.host.console().find("Summary:"));
  ASSERT_EQ(315u, top.size());
  // What had not filled a buffer is lost when the run ends: 59 bytes of the top-level copy and
  // 4016 of the included one. The include directives are not in the buffers at all, since each is
  // written only after its file has been converted.
  EXPECT_EQ(top.substr(0, 256), c.host.FileContents("COMV.NEW"));
  EXPECT_EQ(part.substr(0, 16384), c.host.FileContents("PART.NEW"));
  // The source is opened before its copy is created, so a source that cannot be opened leaves no
  // copy.
  EXPECT_FALSE(c.host.HasFile("X.NEW"));
}

TEST(HelpConverterTest, EmptyIncludeNameNamesNoReadableFile) {
  Conversion c;
  c.host.AddFile("COMV.TXT", "!INCLUDE \r\n");
  c.Run();
  EXPECT_EQ(255, c.exit_code);
  // The empty name expands to the current directory. Only the start of the message is compared, so
  // the test does not depend on the error number.
  EXPECT_EQ(0u, c.LastConsoleLine().find("Unable to Open C:\\; Error=")) << c.LastConsoleLine();
}

TEST(HelpConverterTest, OpenAndCreateFailuresAreFatalWithTheErrorNumber) {
  struct Case {
    const char* label;
    const char* failing;
    uint16_t error;
    const char* message;
    // A file that the run must end without creating. When the top-level copy fails this is
    // PART.NEW, because the include directive is never reached.
    const char* not_created;
  };
  const Case cases[] = {
      {"the top-level file", "COMV.TXT", 4, "Unable to Open C:\\COMV.TXT; Error=4", "COMV.NEW"},
      {"the top-level copy", "COMV.NEW", 5, "Unable to Open C:\\COMV.NEW; Error=5", "PART.NEW"},
      {"an included file", "PART.TXT", 5, "Unable to Open C:\\PART.TXT; Error=5", "PART.NEW"},
      {"an included copy", "PART.NEW", 3, "Unable to Open C:\\PART.NEW; Error=3", "PART.NEW"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Conversion c;
    c.host.AddFile("COMV.TXT", "!INCLUDE PART.TXT\r\n");
    c.host.AddFile("PART.TXT", "Part.\r\n");
    // The name may be that of a copy, so this makes creating a file fail as well as opening one.
    c.host.FailOpen(k.failing, k.error);
    c.Run();
    EXPECT_EQ(255, c.exit_code);
    EXPECT_EQ(k.message, c.LastConsoleLine());
    EXPECT_FALSE(c.host.HasFile(k.not_created));
  }
}

// COMV.TXT includes L1.TXT, which includes L2.TXT, and so on: Lk.TXT is read at depth k.
void AddChain(Conversion& c, int files) {
  c.host.AddFile("COMV.TXT", "!INCLUDE L1.TXT\r\n");
  for (int k = 1; k <= files; ++k) {
    char name[16];
    char directive[32];
    std::snprintf(name, sizeof name, "L%d.TXT", k);
    // The last file of the chain names a file that is not added here; the caller adds it or leaves
    // it out.
    std::snprintf(directive, sizeof directive, "!INCLUDE L%d.TXT\r\n", k + 1);
    c.host.AddFile(name, directive);
  }
}

TEST(HelpConverterTest, NestingEndsAtDepth32BeforeTheFileIsOpened) {
  Conversion deep;
  // The depth is tested before the open, so the message is about nesting although L32.TXT could
  // not have been opened either.
  AddChain(deep, 31);  // L31.TXT names L32.TXT, which does not exist
  deep.Run();
  EXPECT_EQ(255, deep.exit_code);
  EXPECT_EQ("Includes nested too deeply: C:\\L32.TXT", deep.LastConsoleLine());

  Conversion deepest_allowed;
  // L31.TXT is read at depth 31, the last one below kMaxIncludeDepth.
  AddChain(deepest_allowed, 30);
  deepest_allowed.host.AddFile("L31.TXT", "Bottom.\r\n");
  deepest_allowed.Run();
  EXPECT_EQ(-1, deepest_allowed.exit_code) << deepest_allowed.LastConsoleLine();
  EXPECT_EQ("Bottom.\r\n", deepest_allowed.host.FileContents("L31.NEW"));
  EXPECT_EQ("!INCLUDE L1.NEW\r\n", deepest_allowed.host.FileContents("COMV.NEW"));
}

// The source just opened is compared by file identity with every file whose conversion is under
// way, so another spelling such as sub\..\comv.txt does not hide the loop. The comparison goes up
// the whole chain of includers, not just to the nearest one.
TEST(HelpConverterTest, CircularIncludeIsFatal) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    const char* message;
  };
  const Case cases[] = {
      {"a file that includes itself",
       {{"COMV.TXT", "!INCLUDE COMV.TXT\r\n"}},
       "Circular include of C:\\COMV.TXT"},
      {"through another file, spelled otherwise",
       {{"COMV.TXT", "!INCLUDE A.TXT\r\n"}, {"A.TXT", "!include sub\\..\\comv.txt\r\n"}},
       "Circular include of C:\\COMV.TXT"},
      {"a loop below the top-level file",
       {{"COMV.TXT", "!INCLUDE A.TXT\r\n"},
        {"A.TXT", "!INCLUDE B.TXT\r\n"},
        {"B.TXT", "!INCLUDE A.TXT\r\n"}},
       "Circular include of C:\\A.TXT"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Conversion c;
    for (const auto& [name, contents] : k.files) c.host.AddFile(name, contents);
    c.Run();
    EXPECT_EQ(255, c.exit_code);
    EXPECT_EQ(k.message, c.LastConsoleLine());
    // The copy was created before the directive was met, but the directive is written only when
    // the included conversion returns, so the copy stays empty.
    EXPECT_EQ("", c.host.FileContents("COMV.NEW"));
  }
}

// Creating a copy truncates it, so the check must come first. In the first case the copy is the
// very source being read; in the other two it is the copy that an includer is still writing.
TEST(HelpConverterTest, CopyThatIsInUseIsNotCreated) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    const char* message;
    const char* kept;  // a file that must keep its contents
  };
  const Case cases[] = {
      {"a help source whose own extension is .NEW",
       {{"COMV.TXT", "!INCLUDE OLD.NEW\r\n"}, {"OLD.NEW", "Old.\r\n"}},
       "Unable to convert C:\\OLD.NEW: C:\\OLD.NEW is in use",
       "OLD.NEW"},
      {"a file beside the file that includes it",
       {{"COMV.TXT", "!INCLUDE X.TXT\r\n"},
        {"X.TXT", "X.\r\n!INCLUDE X.DOC\r\n"},
        {"X.DOC", "Doc.\r\n"}},
       "Unable to convert C:\\X.DOC: C:\\X.NEW is in use",
       "X.DOC"},
      {"a file beside the top-level file",
       {{"COMV.TXT", "!INCLUDE COMV.DOC\r\n"}, {"COMV.DOC", "Doc.\r\n"}},
       "Unable to convert C:\\COMV.DOC: C:\\COMV.NEW is in use",
       "COMV.DOC"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Conversion c;
    for (const auto& [name, contents] : k.files) c.host.AddFile(name, contents);
    // Taken before the run, to show afterwards that the file was not truncated.
    std::string kept = c.host.FileContents(k.kept);
    c.Run();
    EXPECT_EQ(255, c.exit_code);
    EXPECT_EQ(k.message, c.LastConsoleLine());
    EXPECT_EQ(kept, c.host.FileContents(k.kept));
  }
}

TEST(HelpConverterTest, CopyLeftFromEarlierIsReplacedButNotACopyOfThisRun) {
  // X.NEW exists before the run: the copy of X.TXT replaces it, and so does a second
  // conversion of X.TXT itself, included twice.
  Conversion c;
  c.host.AddFile("COMV.TXT", "!INCLUDE X.TXT\r\n!INCLUDE x.txt\r\n");
  c.host.AddFile("X.TXT", "From TXT.\r\n");
  c.host.AddFile("X.NEW", "Stale.\r\n");
  c.Run();
  EXPECT_EQ(-1, c.exit_code) << c.host.console();
  EXPECT_EQ("From TXT.\r\n", c.host.FileContents("X.NEW"));
  EXPECT_EQ("!INCLUDE X.NEW\r\n!INCLUDE X.NEW\r\n", c.host.FileContents("COMV.NEW"));

  // X.DOC, converted after X.TXT has been closed, would write its copy over the copy that this
  // run made of X.TXT: the run ends before that, and the copy of X.TXT stays.
  Conversion d;
  // X.TXT is no longer open and does not include X.DOC, so the test for files in use finds
  // nothing. The refusal comes from the run's record of written copies, which knows X.NEW as the
  // copy of another source.
  d.host.AddFile("COMV.TXT", "!INCLUDE X.TXT\r\n!INCLUDE X.DOC\r\n");
  d.host.AddFile("X.TXT", "From TXT.\r\n");
  d.host.AddFile("X.DOC", "From DOC.\r\n");
  d.Run();
  EXPECT_EQ(255, d.exit_code);
  const std::string message = "Unable to convert C:\\X.DOC: C:\\X.NEW is the copy of C:\\X.TXT\r\n";
  EXPECT_EQ(message, d.host.console().substr(d.host.console().size() - message.size()));
  EXPECT_EQ("From TXT.\r\n", d.host.FileContents("X.NEW"));
}

// A fatal message about an included file names, on standard error, the include line that named
// it; one about the top-level file or its copy names the run.
TEST(HelpConverterTest, FatalMessagesOfIncludedFilesNameTheirIncludeLine) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    std::string failing_open;  // a name whose open and create fail with 5; empty for none
    const char* error_line;
  };
  const Case cases[] = {
      {"a missing include",
       {{"COMV.TXT", "Intro.\r\n;note\r\n!INCLUDE missing.txt\r\n"}},
       "",
       "COMV.TXT:3: error: Unable to Open C:\\MISSING.TXT; Error=2\n"},
      {"two levels down",
       {{"COMV.TXT", "!INCLUDE sub\\a.txt\r\n"}, {"SUB\\A.TXT", "A.\r\n!include b.txt\r\n"}},
       "",
       "SUB/A.TXT:2: error: Unable to Open C:\\B.TXT; Error=2\n"},
      {"a copy that cannot be created",
       {{"COMV.TXT", "!TOPIC 1 A\r\n!INCLUDE a.txt\r\n"}, {"A.TXT", "A.\r\n"}},
       "A.NEW",
       "COMV.TXT:2: error: Unable to Open C:\\A.NEW; Error=5\n"},
      {"a circular include",
       {{"COMV.TXT", "!INCLUDE a.txt\r\n"}, {"A.TXT", "x\r\ny\r\n!INCLUDE A.TXT\r\n"}},
       "",
       "A.TXT:3: error: Circular include of C:\\A.TXT\n"},
      {"the top-level copy",
       {{"COMV.TXT", "x\r\n"}},
       "COMV.NEW",
       "foliweld: error: Unable to Open C:\\COMV.NEW; Error=5\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Conversion c;
    for (const auto& [name, contents] : k.files) c.host.AddFile(name, contents);
    if (!k.failing_open.empty()) c.host.FailOpen(k.failing_open, kErrAccessDenied);
    c.Run();
    EXPECT_EQ(255, c.exit_code);
    EXPECT_EQ(k.error_line, c.host.errors());
  }
}

// The copy's name is the source's with what follows the base name of its file name (the extension
// and its dot, or what is past the 64 characters that a file name part keeps) replaced by ".NEW":
// too long where the source's name up to the end of its base name has more than 75 characters.
TEST(HelpConverterTest, ACopyNameIsTooLongWhereTheSourceUpToItsBaseNamePasses75) {
  const std::string dir = std::string(12, 'D') + "\\";  // "C:\" and this: 16 characters
  // A name below dir (or at the root, when `at_root`) of `length` characters in all, C:\ included,
  // that ends in `extension`.
  auto source = [&dir](size_t length, const std::string& extension, bool at_root = false) {
    const size_t prefix = at_root ? 3 : 3 + dir.size();
    return (at_root ? "" : dir) + std::string(length - prefix - extension.size(), 'N') + extension;
  };
  struct Case {
    std::string name;  // below C:\ .
    std::string copy;  // its copy below C:\ , empty when it is refused
  };
  const Case cases[] = {
      {source(75, ""), source(79, ".NEW")},
      {source(76, ""), ""},
      {source(76, "."), source(79, ".NEW")},
      {source(77, "."), ""},
      {source(77, ".T"), source(79, ".NEW")},
      {source(78, ".T"), ""},
      {source(78, ".TX"), source(79, ".NEW")},
      {source(79, ".TX"), ""},
      {source(79, ".TXT"), source(79, ".NEW")},
      // A file name part keeps 64 characters, so a source at the root cannot be refused.
      {source(79, "", true), std::string(64, 'N') + ".NEW"},
      {std::string(5, 'D') + "\\" + std::string(70, 'N'),
       std::string(5, 'D') + "\\" + std::string(64, 'N') + ".NEW"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("C:\\" + k.name);
    Conversion c;
    c.host.AddFile("COMV.TXT", "!INCLUDE " + k.name + "\r\n");
    c.host.AddFile(k.name, "x\r\n");
    c.Run();
    if (k.copy.empty()) {
      EXPECT_EQ(255, c.exit_code);
      EXPECT_EQ("Unable to convert C:\\" + k.name + ": the name of its copy is too long",
                c.LastConsoleLine());
    } else {
      EXPECT_EQ(-1, c.exit_code) << c.LastConsoleLine();
      EXPECT_EQ("x\r\n", c.host.FileContents(k.copy));
    }
  }
}

// Where two refusals both apply, the one named first in the converter's order is given: a nesting
// too deep, the source's open, a circular include, a source being written, a copy name too long,
// a copy in use, a copy of another source, the copy's create.
TEST(HelpConverterTest, OfTwoRefusalsThatApplyTheFirstInTheOrderWins) {
  // C:\ + 12 + \ + 60 + ".T" fits the 79 characters of a name; its copy's name does not.
  const std::string long_name = std::string(12, 'D') + "\\" + std::string(60, 'L') + ".T";
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    std::string console_file;  // standard output's file; empty for none
    std::string failing_open;  // a name whose open and create fail with 5; empty for none
    std::string message;
  };
  const Case cases[] = {
      {"too deep, and the source is missing",
       {},
       "",
       "",
       "Includes nested too deeply: C:\\L32.TXT"},
      {"the source is missing, and its copy's name is too long",
       {{"COMV.TXT", "!INCLUDE " + long_name + "\r\n"}},
       "",
       "",
       "Unable to Open C:\\" + long_name + "; Error=2"},
      {"circular, and the copy is an including file's",
       {{"COMV.TXT", "!INCLUDE A.TXT\r\n"}, {"A.TXT", "!INCLUDE A.TXT\r\n"}},
       "",
       "",
       "Circular include of C:\\A.TXT"},
      {"the source is standard output's file, and its copy's name is too long",
       {{"COMV.TXT", "!INCLUDE " + long_name + "\r\n"}, {long_name, "x\r\n"}},
       long_name,
       "",
       "Unable to convert C:\\" + long_name + ": C:\\" + long_name + " is in use"},
      {"the source is standard output's file, and its copy is another source's",
       {{"COMV.TXT", "!INCLUDE B.TXT\r\n!INCLUDE B.DOC\r\n"},
        {"B.TXT", "b\r\n"},
        {"B.DOC", "d\r\n"}},
       "B.DOC",
       "",
       "Unable to convert C:\\B.DOC: C:\\B.DOC is in use"},
      {"the source is standard output's file, and its copy is an including file's",
       {{"COMV.TXT", "!INCLUDE X.TXT\r\n"}, {"X.TXT", "!INCLUDE X.DOC\r\n"}, {"X.DOC", "d\r\n"}},
       "X.DOC",
       "",
       "Unable to convert C:\\X.DOC: C:\\X.DOC is in use"},
      {"the source is standard output's file, and its copy cannot be created",
       {{"COMV.TXT", "!INCLUDE B.TXT\r\n"}, {"B.TXT", "b\r\n"}},
       "B.TXT",
       "B.NEW",
       "Unable to convert C:\\B.TXT: C:\\B.TXT is in use"},
      {"the copy is an including file's, and another source's",
       {{"COMV.TXT", "!INCLUDE X.TXT\r\n"}, {"X.TXT", "!INCLUDE X.DOC\r\n"}, {"X.DOC", "d\r\n"}},
       "",
       "",
       "Unable to convert C:\\X.DOC: C:\\X.NEW is in use"},
      {"the copy is standard output's file, and it cannot be created",
       {{"COMV.TXT", "!INCLUDE C.TXT\r\n"}, {"C.TXT", "c\r\n"}, {"C.NEW", ""}},
       "C.NEW",
       "C.NEW",
       "Unable to convert C:\\C.TXT: C:\\C.NEW is in use"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Conversion c;
    if (k.files.empty()) AddChain(c, 31);  // L31.TXT names L32.TXT, which does not exist
    for (const auto& [name, contents] : k.files) c.host.AddFile(name, contents);
    if (!k.console_file.empty()) c.host.SetConsoleFile(k.console_file);
    if (!k.failing_open.empty()) c.host.FailOpen(k.failing_open, kErrAccessDenied);
    c.Run();
    EXPECT_EQ(255, c.exit_code);
    EXPECT_EQ(k.message, c.LastConsoleLine());
  }
}

}  // namespace
}  // namespace foliweld

namespace foliweld {
namespace {

// Lines are told apart as they read once folded: a country mapping that folds a national
// character into "!" makes a directive of it.
TEST(HelpConverterTest, KindsAreTestedOnTheFoldedLine) {
  Conversion c;
  // The mapping is set before Run, because the converter builds its national folds once for each
  // file, when that file's conversion begins.
  ScopedCountry country(c.host, {{0x80, '!'}});
  HeapRef alpha = c.Ident("Alpha", "12");
  // The second literal is split after \x80 because the B of BIAS is a hexadecimal digit and would
  // be taken into the escape; the T of TOPIC is none.
  c.host.AddFile("COMV.TXT",
                 "\x80TOPIC 3 Alpha\r\n\x80"
                 "BIAS 7\r\nText\r\n");
  c.Run();
  EXPECT_EQ(-1, c.exit_code);
  // The bias directive stands after the topic, so the topic keeps 3 and does not become 10.
  EXPECT_EQ(3, c.TopicOf(alpha));
  EXPECT_EQ(7, c.run.TopicBias);
  // Folding is done on a working copy of the line, so the byte 0x80 reaches the converted file
  // unchanged. The bias directive does not write the waiting block, which therefore comes last.
  EXPECT_EQ(
      "\x80TOPIC 3 Alpha\r\n\x80"
      "BIAS 7\r\nText\r\n" +
          Block("12"),
      c.host.FileContents("COMV.NEW"));
}

}  // namespace
}  // namespace foliweld
