// The real binary under faults of its surroundings and under hostile input: a console that goes
// away or is slow to take more, a disk that fills up, limits on file size, open files and memory,
// rights that forbid, sources that are directories or special files, an index too large for the
// table or the heap, includes that loop, nest without end, climb out of the start directory or
// reach copies just made, and bytes of every kind. Each run must end with its message and exit
// code, promptly, and leave on disk exactly what the failure leaves; a console written into a file
// of the tree, a stack too small for the deepest includes and names that would act on a terminal
// as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <string_view>

#include "e2e_support.h"
#include "support/small_disk.h"
#include "support/test_support.h"

namespace foliweld::e2e {
namespace {

using test_support::OpenWatch;
using test_support::SmallDisk;

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr char kClosingLine[] = "\r\nNow run TIPBUILD COMV.NEW\r\n";

// A progress text as it is shown: the counter right-justified in ten columns, three blanks and
// the label.
std::string Progress(unsigned counter, std::string_view label) {
  std::string number = std::to_string(counter);
  std::string text(number.size() < 10 ? 10 - number.size() : 0, ' ');
  return text + number + "   " + std::string(label);
}

// The label of a help source's progress line: its file name right-justified in twelve columns,
// the arrow and the file name of its copy.
std::string ConversionLabel(std::string_view file, std::string_view copy) {
  std::string label(file.size() < 12 ? 12 - file.size() : 0, ' ');
  return label + std::string(file) + " -> " + std::string(copy);
}

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

size_t CountOf(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The console ends with the runtime error report for `code`, and nothing after it.
testing::AssertionResult EndsWithRuntimeError(const std::string& console, int code) {
  char number[4];
  std::snprintf(number, sizeof number, "%03d", code);
  constexpr size_t kReportSize = sizeof "Runtime error 000 at 0000:0000.\r\n" - 1;
  if (console.size() < kReportSize) {
    return testing::AssertionFailure() << "console too short for a report: " << console;
  }
  std::string tail = console.substr(console.size() - kReportSize);
  std::regex report(std::string("Runtime error ") + number + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  if (!std::regex_match(tail, report)) {
    return testing::AssertionFailure()
           << "console does not end with runtime error " << number << ": ..." << tail;
  }
  return testing::AssertionSuccess();
}

// What a copy holds for a help source without directives, topics or comments: each line cut at
// CR or LF (a LF after a CR belongs to the line end), Ctrl-Z ending the text, 255 characters kept,
// each written with CR LF.
std::string PlainCopyOf(std::string_view source) {
  std::string copy;
  size_t i = 0;
  while (i < source.size() && source[i] != '\x1a') {
    size_t start = i;
    while (i < source.size() && source[i] != '\r' && source[i] != '\n' && source[i] != '\x1a') ++i;
    copy.append(source.substr(start, std::min<size_t>(i - start, 255)));
    copy.append("\r\n");
    if (i < source.size() && (source[i] == '\r' || source[i] == '\n')) {
      ++i;
      if (source[i - 1] == '\r' && i < source.size() && source[i] == '\n') ++i;
    }
  }
  return copy;
}

const Tree kSmallTree = {
    {"COMVIND.TXT", "Alpha 12\r\n"},
    {"COMV.TXT", "!TOPIC 1 Alpha\r\nAlpha text.\r\n"},
};

// --- The console going away -------------------------------------------------------------------

TEST(ConsoleFaultTest, StopsWithTheWriteErrorAndCreatesNothing) {
  struct Case {
    const char* what;
    Stdout mode;
    int exit_code;
  };
  const Case cases[] = {
      {"a pipe whose reader has gone", Stdout::kPipeClosedEarly, 29},
      {"a closed standard output", Stdout::kClosed, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteTree(dir.path(), kSmallTree);
    RunOptions options;
    options.stdout_mode = c.mode;
    RunResult result = RunFoliweld(dir.path(), options);
    EXPECT_EQ(0, result.signal);
    EXPECT_EQ(c.exit_code, result.exit_code);
    EXPECT_EQ(kSmallTree, ReadTree(dir.path()));
  }
}

// --- A full disk --------------------------------------------------------------------------------

std::string NumberedLines(int count, const char* format) {
  std::string text;
  char line[64];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, format, i);
    text += line;
  }
  return text;
}

TEST(FullDiskTest, StopsWith101AndLeavesTheCopiesAsFarAsWrittenOut) {
  // 84 KB of source on a 128 KB disk: its copy cannot be whole.
  const std::string big = NumberedLines(2560, "Line %05d of a large help file\r\n");
  struct Case {
    const char* what;
    Tree tree;
    std::string failing;  // the copy being written when the disk fills
    Tree whole_copies;    // the copies that the run would write in full
  };
  const Case cases[] = {
      {"the top-level copy fills the disk",
       {{"COMVIND.TXT", "Alpha 12\r\n"}, {"COMV.TXT", big}},
       "COMV.NEW",
       {{"COMV.NEW", big}}},
      {"an included file's copy fills the disk",
       {{"COMVIND.TXT", "Alpha 12\r\n"},
        {"COMV.TXT", "Intro\r\n!INCLUDE BIG.TXT\r\nEnd\r\n"},
        {"BIG.TXT", big}},
       "BIG.NEW",
       {{"COMV.NEW", "Intro\r\n!INCLUDE BIG.NEW\r\nEnd\r\n"}, {"BIG.NEW", big}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string disk_path = dir.path() + "/disk";
    SmallDisk disk(disk_path, "128k");
    if (!disk.mounted()) GTEST_SKIP() << "no full disk to test on: " << disk.why_not();
    WriteTree(disk_path, c.tree);

    RunResult result = RunFoliweld(disk_path);
    EXPECT_EQ(101, result.exit_code);
    EXPECT_TRUE(EndsWithRuntimeError(result.console, 101));

    Tree after = ReadTree(disk_path);
    for (const auto& [name, contents] : c.tree) EXPECT_EQ(contents, after[name]) << name;
    ASSERT_TRUE(after.count(c.failing)) << c.failing;
    EXPECT_LT(after[c.failing].size(), c.whole_copies.at(c.failing).size());
    for (const auto& [name, whole] : c.whole_copies) {
      if (!after.count(name)) continue;  // not created yet when the disk filled
      SCOPED_TRACE(name);
      const std::string& written = after[name];
      EXPECT_EQ(whole.substr(0, written.size()), written) << "not a prefix of the whole copy";
    }
    // The top-level copy goes out in whole 128-byte buffers; the rest stays unwritten.
    EXPECT_EQ(0u, after["COMV.NEW"].size() % 128);
    for (const auto& [name, contents] : after) {
      EXPECT_TRUE(c.tree.count(name) || c.whole_copies.count(name)) << "unexpected " << name;
    }
  }
}

// --- Sources that cannot be read ----------------------------------------------------------------

TEST(UnreadableSourceTest, ADirectoryInPlaceOfAFileEndsTheRunWithItsName) {
  struct Case {
    const char* what;
    Tree files;
    const char* directory;  // made a directory under this name
    const char* message;
    Tree copies;  // what the run leaves beside the files
  };
  const Case cases[] = {
      {"the index", {{"COMV.TXT", "Text\r\n"}}, "COMVIND.TXT", "Unable to open COMVIND.TXT", {}},
      {"the top-level help source",
       {{"COMVIND.TXT", "Alpha 12\r\n"}},
       "COMV.TXT",
       "Unable to Open C:\\COMV.TXT; Error=5",
       {}},
      {"an included file",
       {{"COMVIND.TXT", "Alpha 12\r\n"}, {"COMV.TXT", "Intro\r\n!INCLUDE x.txt\r\nEnd\r\n"}},
       "X.TXT",
       "Unable to Open C:\\X.TXT; Error=5",
       {{"COMV.NEW", ""}}},
      {"the copy's name",
       {{"COMVIND.TXT", "Alpha 12\r\n"}, {"COMV.TXT", "Text\r\n"}},
       "COMV.NEW",
       "Unable to Open C:\\COMV.NEW; Error=5",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteTree(dir.path(), c.files);
    fs::create_directory(fs::path(dir.path()) / c.directory);
    RunResult result = RunFoliweld(dir.path());
    EXPECT_EQ(255, result.exit_code);
    EXPECT_TRUE(EndsWith(result.console, std::string(c.message) + "\r\n")) << result.console;
    EXPECT_EQ(1u, CountOf(result.console, c.message));
    Tree expected = c.files;
    expected.insert(c.copies.begin(), c.copies.end());
    EXPECT_EQ(expected, ReadTree(dir.path()));
    EXPECT_TRUE(fs::is_directory(fs::path(dir.path()) / c.directory));
  }
}

// --- An index too large for the table or the heap
// -------------------------------------------------

TEST(TableLimitTest, TheTableTakes8000KeysAndThe8001stStopsTheRunWith203) {
  struct Case {
    const char* what;
    int identifiers;
    int with_object;  // the first this many identifiers each name an object of their own
    int exit_code;
  };
  const Case cases[] = {
      {"8000 identifiers", 8000, 0, 0},
      {"8001 identifiers", 8001, 0, 203},
      {"4000 identifiers with objects and one more identifier", 4001, 4000, 203},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string index;
    char line[64];
    for (int i = 1; i <= c.identifiers; ++i) {
      if (i <= c.with_object) {
        std::snprintf(line, sizeof line, "Id%05d (Obj%05d) %d\r\n", i, i, i);
      } else {
        std::snprintf(line, sizeof line, "Id%05d %d\r\n", i, i);
      }
      index += line;
    }
    const Tree tree = {{"COMVIND.TXT", index}, {"COMV.TXT", "!TOPIC 1 Id00001\r\n"}};
    TempDir dir;
    WriteTree(dir.path(), tree);
    RunResult result = RunFoliweld(dir.path());
    EXPECT_EQ(c.exit_code, result.exit_code);
    Tree after = ReadTree(dir.path());
    if (c.exit_code == 0) {
      EXPECT_NE(std::string::npos, result.console.find("      8000  Identifiers\r\n"));
      EXPECT_TRUE(EndsWith(result.console, kClosingLine));
      EXPECT_EQ("!TOPIC 1 Id00001\r\n\r\n;!MANPAGE\r\nReference: Pg 1\r\n", after["COMV.NEW"]);
    } else {
      EXPECT_TRUE(EndsWithRuntimeError(result.console, c.exit_code));
      EXPECT_EQ(std::string::npos, result.console.find("Converting Help files:"));
      EXPECT_EQ(tree, after);
    }
  }
}

TEST(HeapExhaustionTest, PageTextsThatFillTheHeapStopTheRunWith203) {
  const std::string page_text(250, 'p');
  struct Case {
    const char* what;
    const char* format;  // one index line, numbered
    size_t passes;       // the passes that began before the stop
  };
  const Case cases[] = {
      {"distinct identifiers, in the first pass", "Id%05d ", 1},
      {"qualified names of one ambiguous identifier, in the second pass", "Dup (Obj%05d) ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string index;
    char line[64];
    for (int i = 1; i <= 3000; ++i) {
      std::snprintf(line, sizeof line, c.format, i);
      index += line + page_text + "\r\n";
    }
    const Tree tree = {{"COMVIND.TXT", index}, {"COMV.TXT", "Text\r\n"}};
    TempDir dir;
    WriteTree(dir.path(), tree);
    RunResult result = RunFoliweld(dir.path());
    EXPECT_EQ(203, result.exit_code);
    EXPECT_TRUE(EndsWithRuntimeError(result.console, 203));
    EXPECT_EQ(c.passes, CountOf(result.console, Progress(1, "COMVIND.TXT")));
    EXPECT_EQ(tree, ReadTree(dir.path()));
  }
}

// --- Includes that loop, nest too deeply or climb out
// ---------------------------------------------

TEST(IncludeTest, CircularIncludesEndPromptlyWithTheirMessage) {
  struct Case {
    const char* what;
    Tree tree;
    const char* symlink;  // a link named so, to A.TXT, when set
    const char* message;
    Tree copies;
  };
  const Case cases[] = {
      {"a file that includes itself",
       {{"COMV.TXT", "!include comv.txt\r\n"}},
       nullptr,
       "Circular include of C:\\COMV.TXT",
       {{"COMV.NEW", ""}}},
      {"a loop through a subdirectory, spelled another way",
       {{"COMV.TXT", "!INCLUDE A.TXT\r\n"},
        {"A.TXT", "!INCLUDE SUB\\B.TXT\r\n"},
        {"SUB/B.TXT", "!INCLUDE .\\sub\\..\\a.txt\r\n"}},
       nullptr,
       "Circular include of C:\\A.TXT",
       {{"COMV.NEW", ""}, {"A.NEW", ""}, {"SUB/B.NEW", ""}}},
      {"a loop through a symbolic link",
       {{"COMV.TXT", "!INCLUDE A.TXT\r\n"}, {"A.TXT", "!INCLUDE LINK.TXT\r\n"}},
       "LINK.TXT",
       "Circular include of C:\\LINK.TXT",
       {{"COMV.NEW", ""}, {"A.NEW", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Tree files = c.tree;
    files["COMVIND.TXT"] = "Alpha 12\r\n";
    WriteTree(dir.path(), files);
    if (c.symlink) fs::create_symlink("A.TXT", fs::path(dir.path()) / c.symlink);
    RunOptions options;
    options.timeout_seconds = 20;
    RunResult result = RunFoliweld(dir.path(), options);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(255, result.exit_code);
    EXPECT_TRUE(EndsWith(result.console, std::string(c.message) + "\r\n")) << result.console;
    Tree expected = files;
    expected.insert(c.copies.begin(), c.copies.end());
    EXPECT_EQ(expected, ReadTree(dir.path()));
    if (c.symlink) {
      EXPECT_EQ("A.TXT", fs::read_symlink(fs::path(dir.path()) / c.symlink));
    }
  }
}

TEST(IncludeTest, ThirtyOneLevelsConvertAndTheThirtySecondEndsTheRun) {
  struct Case {
    int deepest;  // D<deepest>.TXT includes nothing
    int exit_code;
  };
  for (const Case& c : {Case{31, 0}, Case{40, 255}}) {
    SCOPED_TRACE("chain to depth " + std::to_string(c.deepest));
    char name[16];
    auto file = [&name](int level, const char* extension) {
      if (level == 0) return std::string("COMV") + extension;
      std::snprintf(name, sizeof name, "D%02d", level);
      return std::string(name) + extension;
    };
    Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"}};
    Tree whole_copies;
    for (int level = 0; level <= c.deepest; ++level) {
      std::string tail = "Text of level " + std::to_string(level) + "\r\n";
      if (level == c.deepest) {
        tree[file(level, ".TXT")] = tail;
        whole_copies[file(level, ".NEW")] = tail;
      } else {
        tree[file(level, ".TXT")] = "!INCLUDE " + file(level + 1, ".TXT") + "\r\n" + tail;
        whole_copies[file(level, ".NEW")] = "!INCLUDE " + file(level + 1, ".NEW") + "\r\n" + tail;
      }
    }
    TempDir dir;
    WriteTree(dir.path(), tree);
    RunOptions options;
    options.timeout_seconds = 20;
    RunResult result = RunFoliweld(dir.path(), options);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(c.exit_code, result.exit_code);
    Tree expected = tree;
    if (c.exit_code == 0) {
      EXPECT_TRUE(EndsWith(result.console, kClosingLine));
      expected.insert(whole_copies.begin(), whole_copies.end());
    } else {
      EXPECT_TRUE(EndsWith(result.console, "Includes nested too deeply: C:\\D32.TXT\r\n"))
          << result.console;
      // Every level above was stopped at its include line, with nothing written yet.
      for (int level = 0; level < 32; ++level) expected[file(level, ".NEW")] = "";
    }
    EXPECT_EQ(expected, ReadTree(dir.path()));
  }
}

TEST(IncludeTest, NamesThatClimbOutOfTheStartDirectoryStayInsideIt) {
  // The run starts in ROOT/WORK; ROOT holds files of the same names that must not be touched.
  const Tree outside = {
      {"X.TXT", "Outside X\r\n"},
      {"OUT/Y.TXT", "Outside Y\r\n"},
  };
  struct Case {
    const char* include;
    Tree inside;          // help files inside the start directory, beside COMV.TXT and the index
    const char* message;  // the fatal message; the run completes when null
    Tree copies;
  };
  const Case cases[] = {
      {"..\\..\\X.TXT", {}, "Unable to Open C:\\X.TXT; Error=2", {{"COMV.NEW", ""}}},
      {"..\\..\\X.TXT",
       {{"X.TXT", "Inside X\r\n"}},
       nullptr,
       {{"COMV.NEW", "!INCLUDE ..\\..\\X.NEW\r\n"}, {"X.NEW", "Inside X\r\n"}}},
      {"\\..\\X.TXT",
       {{"X.TXT", "Inside X\r\n"}},
       nullptr,
       {{"COMV.NEW", "!INCLUDE \\..\\X.NEW\r\n"}, {"X.NEW", "Inside X\r\n"}}},
      {"sub\\..\\..\\..\\x.txt",
       {{"X.TXT", "Inside X\r\n"}},
       nullptr,
       {{"COMV.NEW", "!INCLUDE SUB\\..\\..\\..\\X.NEW\r\n"}, {"X.NEW", "Inside X\r\n"}}},
      {"C:..\\..\\X.TXT",
       {{"X.TXT", "Inside X\r\n"}},
       nullptr,
       {{"COMV.NEW", "!INCLUDE C:..\\..\\X.NEW\r\n"}, {"X.NEW", "Inside X\r\n"}}},
      {"..\\OUT\\Y.TXT", {}, "Unable to Open C:\\OUT\\Y.TXT; Error=3", {{"COMV.NEW", ""}}},
      {"..\\OUT\\Y.TXT",
       {{"OUT/Y.TXT", "Inside Y\r\n"}},
       nullptr,
       {{"COMV.NEW", "!INCLUDE ..\\OUT\\Y.NEW\r\n"}, {"OUT/Y.NEW", "Inside Y\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("!INCLUDE ") + c.include +
                 (c.inside.empty() ? " with nothing inside" : " with a file inside"));
    TempDir root;
    WriteTree(root.path(), outside);
    const std::string work = root.path() + "/WORK";
    Tree inside = c.inside;
    inside["COMVIND.TXT"] = "Alpha 12\r\n";
    inside["COMV.TXT"] = std::string("!INCLUDE ") + c.include + "\r\n";
    fs::create_directory(work);
    WriteTree(work, inside);

    RunResult result = RunFoliweld(work);
    if (c.message) {
      EXPECT_EQ(255, result.exit_code);
      EXPECT_TRUE(EndsWith(result.console, std::string(c.message) + "\r\n")) << result.console;
    } else {
      EXPECT_EQ(0, result.exit_code) << result.console;
      EXPECT_TRUE(EndsWith(result.console, kClosingLine));
    }
    Tree expected = inside;
    expected.insert(c.copies.begin(), c.copies.end());
    EXPECT_EQ(expected, ReadTree(work));
    Tree all = ReadTree(root.path());
    Tree outside_after;
    for (const auto& [name, contents] : all) {
      if (name.rfind("WORK/", 0) != 0) outside_after[name] = contents;
    }
    EXPECT_EQ(outside, outside_after);
  }
}

// --- Bytes of every kind ------------------------------------------------------------------------

TEST(HostileBytesTest, NulBytesAndLongLinesAreCopiedWithLinesCutTo255) {
  const std::string long_line(size_t{100} * 1024, 'x');
  std::string unix_text;  // a LF alone ends a line, and the copy's lines end with CR LF
  std::string unix_copy;
  while (unix_text.size() < size_t{100} * 1024) {
    unix_text += "A line of a file with LF line ends\n";
    unix_copy += "A line of a file with LF line ends\r\n";
  }
  std::string nul_line(size_t{100} * 1024, '\0');
  for (size_t i = 0; i < nul_line.size(); i += 7) nul_line[i] = static_cast<char>('a' + i % 26);

  struct Case {
    const char* what;
    std::string source;
    std::string copy;
  };
  const Case cases[] = {
      {"NUL bytes inside and as whole lines", "A\0B\r\n\0\r\nC\0"s, "A\0B\r\n\0\r\nC\0\r\n"s},
      {"a line of 100 KB between two short ones", "Before\r\n" + long_line + "\r\nAfter\r\n",
       "Before\r\n" + long_line.substr(0, 255) + "\r\nAfter\r\n"},
      {"100 KB of LF-ended lines", unix_text, unix_copy},
      {"a line of 100 KB of NULs and letters without a line end", nul_line,
       nul_line.substr(0, 255) + "\r\n"},
  };
  for (const Case& c : cases) {
    for (bool included : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (included ? ", in an included file" : ", at the top"));
      Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"}};
      Tree copies;
      if (included) {
        tree["COMV.TXT"] = "!INCLUDE PART.TXT\r\n";
        tree["PART.TXT"] = c.source;
        copies = {{"COMV.NEW", "!INCLUDE PART.NEW\r\n"}, {"PART.NEW", c.copy}};
      } else {
        tree["COMV.TXT"] = c.source;
        copies = {{"COMV.NEW", c.copy}};
      }
      TempDir dir;
      WriteTree(dir.path(), tree);
      RunResult result = RunFoliweld(dir.path());
      EXPECT_EQ(0, result.signal);
      EXPECT_EQ(0, result.exit_code);
      EXPECT_TRUE(EndsWith(result.console, kClosingLine));
      Tree expected = tree;
      expected.insert(copies.begin(), copies.end());
      EXPECT_EQ(expected, ReadTree(dir.path()));
    }
  }
}

TEST(HostileBytesTest, AnIndexLineOf100KBGivesABlockCutTo255) {
  const Tree tree = {
      {"COMVIND.TXT", "Alpha " + std::string(size_t{100} * 1024, 'p') + "\r\nBeta 7\r\n"},
      {"COMV.TXT", "!TOPIC 1 Alpha\r\n!TOPIC 2 Beta\r\n"},
  };
  TempDir dir;
  WriteTree(dir.path(), tree);
  RunResult result = RunFoliweld(dir.path());
  EXPECT_EQ(0, result.exit_code);
  // The line is read as 255 characters, so the page text is 249; the block takes 27 characters
  // before it and is cut to 255 as a whole.
  EXPECT_EQ("!TOPIC 1 Alpha\r\n\r\n;!MANPAGE\r\nReference: Pg " + std::string(228, 'p') +
                "\r\n!TOPIC 2 Beta\r\n\r\n;!MANPAGE\r\nReference: Pg 7\r\n",
            ReadTree(dir.path())["COMV.NEW"]);
  EXPECT_NE(std::string::npos, result.console.find("         2  Identifiers\r\n"));
}

TEST(HostileBytesTest, BinaryGarbageIsCopiedLineByLineWithoutACrash) {
  std::mt19937 random(20240611);
  // Every byte but Ctrl-Z, so that the whole of each file is read; CR and LF come often enough
  // to make lines of every length, some longer than 255.
  auto garbage = [&random](size_t size) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(size, '\0');
    for (char& ch : text) {
      int b = byte(random);
      if (b == 26) b = '\r';
      ch = static_cast<char>(b);
    }
    return text;
  };
  const Tree tree = {{"COMVIND.TXT", garbage(size_t{64} * 1024)},
                     {"COMV.TXT", garbage(size_t{256} * 1024)}};
  TempDir dir;
  WriteTree(dir.path(), tree);
  RunResult result = RunFoliweld(dir.path());
  EXPECT_EQ(0, result.signal);
  EXPECT_EQ(0, result.exit_code);
  EXPECT_TRUE(EndsWith(result.console, kClosingLine));
  Tree expected = tree;
  expected["COMV.NEW"] = PlainCopyOf(tree.at("COMV.TXT"));
  EXPECT_EQ(expected, ReadTree(dir.path()));
}

// --- A help source of more than 65535 lines
// -------------------------------------------------------

TEST(LongFileTest, TheProgressCounterWrapsAndTheRunGoesOn) {
  const std::string label = ConversionLabel("COMV.TXT", "COMV.NEW");
  struct Case {
    int lines;
    unsigned closing;  // (lines + 1) mod 65536
  };
  for (const Case& c : {Case{65535, 0}, Case{70000, 4465}}) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines");
    const std::string source = NumberedLines(c.lines, "Line %d\r\n");
    const Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"}, {"COMV.TXT", source}};
    TempDir dir;
    WriteTree(dir.path(), tree);
    RunResult result = RunFoliweld(dir.path());
    EXPECT_EQ(0, result.exit_code);
    EXPECT_NE(std::string::npos, result.console.find("\r" + Progress(65500, label) + "\r"));
    EXPECT_NE(std::string::npos,
              result.console.find("\r" + Progress(c.closing, label) + "\r\n\r\nSummary:\r\n"));
    if (c.lines > 65535) {
      // After the wrap the count starts again from 0, and 100 comes round a second time.
      EXPECT_NE(std::string::npos, result.console.find("\r" + Progress(0, label) + "\r"));
      EXPECT_EQ(2u, CountOf(result.console, "\r" + Progress(100, label) + "\r"));
    }
    EXPECT_TRUE(EndsWith(result.console, kClosingLine));
    Tree expected = tree;
    expected["COMV.NEW"] = source;
    EXPECT_EQ(expected, ReadTree(dir.path()));
  }
}

// --- Copies reached again just after they were made -----------------------------------------

TEST(CopyJustMadeTest, IsFoundByTheIncludesThatFollow) {
  struct Case {
    const char* what;
    Tree tree;
    const char* message;  // the fatal message; the run completes when null
    Tree copies;
  };
  const Case cases[] = {
      {"the copy of an included file, included next",
       {{"COMV.TXT", "!INCLUDE a.txt\r\n!INCLUDE a.new\r\n"}, {"A.TXT", "Text\r\n"}},
       "Unable to convert C:\\A.NEW: C:\\A.NEW is in use",
       {{"COMV.NEW", ""}, {"A.NEW", "Text\r\n"}}},
      {"the copy being written",
       {{"COMV.TXT", "!INCLUDE comv.new\r\n"}},
       "Unable to convert C:\\COMV.NEW: C:\\COMV.NEW is in use",
       {{"COMV.NEW", ""}}},
      // "/" separates as "\\" does, so the name reaches the copy itself, which is found.
      {"a copy in a subdirectory, reached another way",
       {{"COMV.TXT", "!INCLUDE sub\\a.txt\r\n!INCLUDE sub.x/../sub/a.new\r\n"},
        {"SUB/A.TXT", "Text\r\n"}},
       "Unable to convert C:\\SUB\\A.NEW: C:\\SUB\\A.NEW is in use",
       {{"COMV.NEW", ""}, {"SUB/A.NEW", "Text\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Tree files = c.tree;
    files["COMVIND.TXT"] = "Alpha 12\r\n";
    WriteTree(dir.path(), files);
    RunResult result = RunFoliweld(dir.path());
    if (c.message) {
      EXPECT_EQ(255, result.exit_code);
      EXPECT_TRUE(EndsWith(result.console, std::string(c.message) + "\r\n")) << result.console;
    } else {
      EXPECT_EQ(0, result.exit_code) << result.console;
      EXPECT_TRUE(EndsWith(result.console, kClosingLine));
    }
    Tree expected = files;
    expected.insert(c.copies.begin(), c.copies.end());
    EXPECT_EQ(expected, ReadTree(dir.path()));
  }
}

// A source that is the copy an including conversion is writing, reached through a link: it is
// refused once opened, before a line of it is read, and the copy stays as far as it was written.
TEST(CopyJustMadeTest, ALinkToACopyBeingWrittenIsRefusedBeforeItIsRead) {
  const std::string lines = NumberedLines(1200, "Line %05d of A\r\n");  // more than a buffer
  const Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"},
                     {"COMV.TXT", "!INCLUDE A.TXT\r\n"},
                     {"A.TXT", lines + "!INCLUDE LINK.TXT\r\nAfter\r\n"}};
  TempDir dir;
  WriteTree(dir.path(), tree);
  const fs::path link = fs::path(dir.path()) / "LINK.TXT";
  fs::create_symlink("A.NEW", link);
  RunResult result = RunFoliweld(dir.path());
  EXPECT_EQ(255, result.exit_code);
  EXPECT_TRUE(
      EndsWith(result.console, "Unable to convert C:\\LINK.TXT: C:\\LINK.TXT is in use\r\n"))
      << result.console;
  EXPECT_EQ(std::string::npos, result.console.find(ConversionLabel("LINK.TXT", "LINK.NEW")))
      << "a line of it was read";
  Tree expected = tree;
  expected["COMV.NEW"] = "";
  expected["A.NEW"] = lines.substr(0, 16384);  // its first buffer
  EXPECT_EQ(expected, ReadTree(dir.path()));
  EXPECT_EQ("A.NEW", fs::read_symlink(link));
}

// The record of the copies written grows with them: 600 included files are each converted, and a
// source converted after them all whose copy is the first one's is refused.
TEST(CopyJustMadeTest, SixHundredCopiesAreRecordedAndTheFirstIsStillKnown) {
  Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"}};
  std::string top;
  std::string top_copy;
  Tree copies;
  char name[16];
  for (int i = 0; i < 600; ++i) {
    std::snprintf(name, sizeof name, "F%03d", i);
    top += "!INCLUDE " + std::string(name) + ".TXT\r\n";
    top_copy += "!INCLUDE " + std::string(name) + ".NEW\r\n";
    tree[std::string(name) + ".TXT"] = std::string(name) + "\r\n";
    copies[std::string(name) + ".NEW"] = std::string(name) + "\r\n";
  }
  for (bool other_source : {false, true}) {
    SCOPED_TRACE(other_source ? "and then F000.DOC" : "alone");
    Tree files = tree;
    files["COMV.TXT"] = top + (other_source ? "!INCLUDE F000.DOC\r\n" : "");
    if (other_source) files["F000.DOC"] = "Doc\r\n";
    TempDir dir;
    WriteTree(dir.path(), files);
    RunOptions options;
    options.args = {"-q"};
    options.timeout_seconds = 20;
    RunResult result = RunFoliweld(dir.path(), options);
    ASSERT_FALSE(result.timed_out);
    Tree expected = files;
    expected.insert(copies.begin(), copies.end());
    if (other_source) {
      EXPECT_EQ(255, result.exit_code);
      EXPECT_TRUE(EndsWith(result.console,
                           "Unable to convert C:\\F000.DOC: C:\\F000.NEW is the copy of "
                           "C:\\F000.TXT\r\n"))
          << result.console;
      expected["COMV.NEW"] = top_copy.substr(0, top_copy.size() / 128 * 128);
    } else {
      EXPECT_EQ(0, result.exit_code) << result.console;
      EXPECT_TRUE(EndsWith(result.console, kClosingLine));
      expected["COMV.NEW"] = top_copy;
    }
    EXPECT_EQ(expected, ReadTree(dir.path()));
  }
}

// --- Limits: file size, open files, memory ----------------------------------------------------

TEST(FileSizeLimitTest, AWritePastTheLimitStopsWith101AndLeavesTheCopyAsFarAsWritten) {
  const std::string big = NumberedLines(2560, "Line %05d of a large help file\r\n");
  struct Case {
    const char* what;
    Tree tree;
    std::string failing;
  };
  const Case cases[] = {
      {"the top-level copy", {{"COMV.TXT", big}}, "COMV.NEW"},
      {"an included file's copy",
       {{"COMV.TXT", "Intro\r\n!INCLUDE BIG.TXT\r\nEnd\r\n"}, {"BIG.TXT", big}},
       "BIG.NEW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Tree files = c.tree;
    files["COMVIND.TXT"] = "Alpha 12\r\n";
    WriteTree(dir.path(), files);
    RunOptions options;
    options.limits.file_bytes = 65536;  // the source is 84 KB
    RunResult result = RunFoliweld(dir.path(), options);
    EXPECT_EQ(0, result.signal);
    EXPECT_EQ(101, result.exit_code);
    EXPECT_TRUE(EndsWithRuntimeError(result.console, 101));
    Tree after = ReadTree(dir.path());
    ASSERT_TRUE(after.count(c.failing));
    EXPECT_EQ(big.substr(0, 65536), after[c.failing]);  // whole buffers, up to the limit
    for (const auto& [name, contents] : files) EXPECT_EQ(contents, after[name]) << name;
  }
}

// A write that fails stops the run at once: the console shows the progress of a plain run up to
// the line whose write failed, and nothing of the lines converted after it.
TEST(FileSizeLimitTest, TheConsoleOfTheStoppedRunEndsAtTheFailedWrite) {
  const Tree files = {{"COMVIND.TXT", "Alpha 12\r\n"},
                      {"COMV.TXT", "Intro\r\n!INCLUDE BIG.TXT\r\nEnd\r\n"},
                      {"BIG.TXT", NumberedLines(6000, "Line %05d of a large help file\r\n")}};
  TempDir plain_dir, limited_dir;
  WriteTree(plain_dir.path(), files);
  WriteTree(limited_dir.path(), files);
  const RunResult plain = RunFoliweld(plain_dir.path());
  RunOptions options;
  options.limits.file_bytes = 65536;
  const RunResult limited = RunFoliweld(limited_dir.path(), options);
  ASSERT_EQ(0, plain.exit_code);
  ASSERT_EQ(101, limited.exit_code);
  ASSERT_TRUE(EndsWithRuntimeError(limited.console, 101));
  const std::string shown = limited.console.substr(0, limited.console.rfind("Runtime error"));
  EXPECT_EQ(plain.console.substr(0, shown.size()), shown);
  // The fifth 16384-byte buffer of BIG.NEW, the first past the limit, fills at line 2483 of
  // lines of 33 bytes.
  EXPECT_NE(std::string::npos, shown.find(" 2400 "));
  EXPECT_EQ(std::string::npos, shown.find(" 2500 "));
}

TEST(OpenFilesLimitTest, KeptDirectoriesNeverCauseError4) {
  // Seven directories on the way, and four files open when the last one is opened.
  const Tree tree = {
      {"COMVIND.TXT", "Alpha 12\r\n"},
      {"COMV.TXT", "!INCLUDE D1\\D2\\D3\\A.TXT\r\n"},
      {"D1/D2/D3/A.TXT", "!INCLUDE E1\\E2\\E3\\E4\\B.TXT\r\n"},
      {"E1/E2/E3/E4/B.TXT", "Text of B\r\n"},
  };
  TempDir dir;
  WriteTree(dir.path(), tree);
  RunOptions options;
  options.limits.open_files = 12;
  RunResult result = RunFoliweld(dir.path(), options);
  EXPECT_EQ(0, result.exit_code) << result.console;
  EXPECT_TRUE(EndsWith(result.console, kClosingLine));
  Tree expected = tree;
  expected["COMV.NEW"] = "!INCLUDE D1\\D2\\D3\\A.NEW\r\n";
  expected["D1/D2/D3/A.NEW"] = "!INCLUDE E1\\E2\\E3\\E4\\B.NEW\r\n";
  expected["E1/E2/E3/E4/B.NEW"] = "Text of B\r\n";
  EXPECT_EQ(expected, ReadTree(dir.path()));
}

TEST(OpenFilesLimitTest, FilesTheRunItselfHasOpenBeyondTheLimitGiveError4) {
  // Two files open for each level of a chain of includes: 14 and more at the seventh level.
  auto level_file = [](int level) {
    std::string name = "L";
    name += std::to_string(level);
    name += ".TXT";
    return name;
  };
  Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"}, {"COMV.TXT", "!INCLUDE L1.TXT\r\n"}};
  for (int level = 1; level < 8; ++level) {
    std::string include = "!INCLUDE ";
    include += level_file(level + 1);
    include += "\r\n";
    tree[level_file(level)] = include;
  }
  tree["L8.TXT"] = "End\r\n";
  TempDir dir;
  WriteTree(dir.path(), tree);
  RunOptions options;
  options.limits.open_files = 12;
  RunResult result = RunFoliweld(dir.path(), options);
  EXPECT_EQ(255, result.exit_code);
  EXPECT_TRUE(EndsWith(result.console, "; Error=4\r\n")) << result.console;
}

// Thirty subdirectories, each reached twice (its source read, its copy created), under limits on
// open files that the kept directories reach again and again: each time they are all given back
// and kept anew. Then an include that names no file, which is looked for once more in fresh
// listings of the directories on its way, the start directory's among them, whose kept
// subdirectories are then checked against what it holds. Every limit that lets the run's own
// files open ends the run at that include, as the largest does, with every copy written; a limit
// below it ends with error 4. (From 8 descriptors on: with fewer, a build with the sanitizers has
// none left for their own checks.)
TEST(OpenFilesLimitTest, DirectoriesGivenBackAndKeptAgainServeEveryLaterInclude) {
  Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"}};
  Tree copies;
  std::string top;
  std::string top_copy;
  char dir[8];
  for (int i = 0; i < 30; ++i) {
    std::snprintf(dir, sizeof dir, "D%02d", i);
    top += "!INCLUDE " + std::string(dir) + "\\A.TXT\r\n";
    top_copy += "!INCLUDE " + std::string(dir) + "\\A.NEW\r\n";
    tree[std::string(dir) + "/A.TXT"] = "Text of " + std::string(dir) + "\r\n";
    copies[std::string(dir) + "/A.NEW"] = "Text of " + std::string(dir) + "\r\n";
  }
  tree["COMV.TXT"] = top + "!INCLUDE GONE.TXT\r\n";
  copies["COMV.NEW"] = top_copy.substr(0, top_copy.size() / 128 * 128);  // whole buffers
  Tree stopped = tree;
  stopped.insert(copies.begin(), copies.end());
  int first_to_end = 0;  // the first limit whose run reached the last include
  for (int limit = 8; limit <= 44; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    TempDir run_dir;
    WriteTree(run_dir.path(), tree);
    RunOptions options;
    options.args = {"-q"};
    options.limits.open_files = static_cast<uint64_t>(limit);
    options.timeout_seconds = 10;
    RunResult result = RunFoliweld(run_dir.path(), options);
    ASSERT_FALSE(result.timed_out);
    ASSERT_EQ(0, result.signal) << result.console;
    ASSERT_EQ(255, result.exit_code) << result.console << result.errors;
    if (first_to_end == 0 && EndsWith(result.console, "; Error=4\r\n")) continue;
    if (first_to_end == 0) first_to_end = limit;
    EXPECT_TRUE(EndsWith(result.console, "\r\nUnable to Open C:\\GONE.TXT; Error=2\r\n"))
        << result.console;
    EXPECT_EQ(stopped, ReadTree(run_dir.path()));
  }
  EXPECT_NE(0, first_to_end) << "no limit let the run reach its last include";
  EXPECT_LE(first_to_end, 12) << "the run's own files need no more than a few descriptors";
}

// Whatever the limit on the process's memory, a run that starts ends with a complete run or
// runtime error 203, never with a signal: below some limit the system refuses the heap's arena.
// Below a lower limit the binary cannot even be loaded: the system ends the process (exit code
// 127 from the loader of a dynamically linked binary, a signal for an exec it cannot complete)
// before the program runs; every limit above the first that lets it run must let it run.
TEST(MemoryLimitTest, MemoryRefusedStopsTheRunWith203) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a binary built with AddressSanitizer cannot start under a small address "
                  "space; the Release build's tests run this case";
#endif
  const Tree tree = {
      {"COMVIND.TXT", "Alpha 12\r\n"},
      {"COMV.TXT", "!TOPIC 1 Alpha\r\n!INCLUDE SUB\\A.TXT\r\n"},
      {"SUB/A.TXT", "Text\r\n"},
  };
  int stopped = 0, completed = 0;
  bool loaded = false;
  for (uint64_t kb = 400; kb <= 12000; kb += 50) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kb));
    TempDir dir;
    WriteTree(dir.path(), tree);
    RunOptions options;
    options.limits.memory_bytes = kb * 1024;
    RunResult result = RunFoliweld(dir.path(), options);
    bool not_loaded = result.console.empty() && (result.exit_code == 127 || result.signal != 0);
    if (!loaded && not_loaded) continue;
    loaded = true;
    ASSERT_EQ(0, result.signal) << result.errors;
    if (result.exit_code == 203) {
      ++stopped;
      EXPECT_TRUE(EndsWithRuntimeError(result.console, 203));
      EXPECT_EQ(tree, ReadTree(dir.path()));
    } else {
      ++completed;
      ASSERT_EQ(0, result.exit_code) << result.console << result.errors;
      EXPECT_TRUE(EndsWith(result.console, kClosingLine));
    }
  }
  EXPECT_GT(stopped, 0) << "no limit made the system refuse the arena";
  EXPECT_GT(completed, 0);
}

// --- A console that is slow to take more ------------------------------------------------------

TEST(SlowConsoleTest, ANonBlockingOutputThatIsNotReadyIsWaitedFor) {
  // Some 20 KB of console output into a pipe of 4 KB whose reader comes late.
  const Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"},
                     {"COMV.TXT", NumberedLines(20000, "Line %d\r\n")}};
  TempDir plain_dir, slow_dir;
  WriteTree(plain_dir.path(), tree);
  WriteTree(slow_dir.path(), tree);
  RunResult plain = RunFoliweld(plain_dir.path());
  RunOptions options;
  options.stdout_mode = Stdout::kSlowNonBlockingPipe;
  RunResult slow = RunFoliweld(slow_dir.path(), options);
  ASSERT_EQ(0, plain.exit_code);
  ASSERT_GT(plain.console.size(), 16384u);
  EXPECT_EQ(0, slow.exit_code);
  EXPECT_TRUE(plain.console == slow.console) << plain.console.size() << " bytes on a plain pipe, "
                                             << slow.console.size() << " on a slow one";
  EXPECT_EQ(ReadTree(plain_dir.path()), ReadTree(slow_dir.path()));
}

// --- Rights ------------------------------------------------------------------------------------

constexpr int kNobody = 65534;

// Gives every file and directory below root (root too) to the user, so that a run as that user
// meets the permission bits that the test sets.
void GiveTo(const std::string& root, int uid) {
  EXPECT_EQ(0, lchown(root.c_str(), uid, uid));
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    EXPECT_EQ(0, lchown(entry.path().c_str(), uid, uid)) << entry.path();
  }
}

TEST(RightsTest, DirectoriesThatMayNotBeListedOrEnteredGiveAccessDenied) {
  if (geteuid() != 0) GTEST_SKIP() << "rights are tested as another user, which needs root";
  struct Case {
    const char* what;
    Tree tree;
    std::vector<std::pair<const char*, unsigned>> modes;  // directories and their modes
    const char* message;
    Tree copies;
  };
  const Case cases[] = {
      {"a start directory that may only be searched: the copy cannot be made",
       {{"COMV.TXT", "Text\r\n"}},
       {{".", 0311}},
       "Unable to Open C:\\COMV.NEW; Error=5",
       {}},
      {"a directory on the way that may not be entered",
       {{"COMV.TXT", "!INCLUDE LOCKED\\A.TXT\r\n"}, {"LOCKED/A.TXT", "A\r\n"}},
       {{"LOCKED", 0000}},
       "Unable to Open C:\\LOCKED\\A.TXT; Error=5",
       {{"COMV.NEW", ""}}},
      {"a directory that may be listed but not entered",
       {{"COMV.TXT", "!INCLUDE NOENTER\\A.TXT\r\n"}, {"NOENTER/A.TXT", "A\r\n"}},
       {{"NOENTER", 0600}},
       "Unable to Open C:\\NOENTER\\A.TXT; Error=5",
       {{"COMV.NEW", ""}}},
      {"a search-only directory and a name not spelt as on disk",
       {{"COMV.TXT", "!INCLUDE SEARCH\\LOWER.TXT\r\n"}, {"SEARCH/lower.txt", "A\r\n"}},
       {{"SEARCH", 0311}},
       "Unable to Open C:\\SEARCH\\LOWER.TXT; Error=5",
       {{"COMV.NEW", ""}}},
      {"a search-only directory and a directory not spelt as on disk in it",
       {{"COMV.TXT", "!INCLUDE SEARCH\\SUB\\A.TXT\r\n"}, {"SEARCH/Sub/A.TXT", "A\r\n"}},
       {{"SEARCH", 0311}},
       "Unable to Open C:\\SEARCH\\SUB\\A.TXT; Error=5",
       {{"COMV.NEW", ""}}},
      {"a search-only directory serves the exact name, and refuses its copy",
       {{"COMV.TXT", "!INCLUDE SEARCH\\A.TXT\r\n"}, {"SEARCH/A.TXT", "A\r\n"}},
       {{"SEARCH", 0311}},
       "Unable to Open C:\\SEARCH\\A.NEW; Error=5",
       {{"COMV.NEW", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;  // holds the start directory, open to all so that the user can reach it
    fs::permissions(root.path(), static_cast<fs::perms>(0755));
    const std::string start = root.path() + "/start";
    Tree files = c.tree;
    files["COMVIND.TXT"] = "Alpha 12\r\n";
    WriteTree(start, files);
    GiveTo(start, kNobody);
    for (const auto& [dir, mode] : c.modes) {
      fs::permissions(fs::path(start) / dir, static_cast<fs::perms>(mode));
    }
    RunOptions options;
    options.uid = kNobody;
    RunResult result = RunFoliweld(start, options);
    EXPECT_EQ(255, result.exit_code);
    EXPECT_TRUE(EndsWith(result.console, std::string(c.message) + "\r\n")) << result.console;
    EXPECT_NE(std::string::npos, result.console.find("Converting Help files:"));
    Tree expected = files;
    expected.insert(c.copies.begin(), c.copies.end());
    EXPECT_EQ(expected, ReadTree(start));
  }
}

// --- Special files -----------------------------------------------------------------------------

TEST(SpecialFileTest, SourcesAndCopiesThatAreNoRegularFilesAreRefusedUnopened) {
  struct Case {
    const char* what;
    Tree tree;
    const char* special;  // made a FIFO, or a device when it names a device
    const char* link;     // a link to it, when set
    const char* message;
    Tree copies;
  };
  const Case cases[] = {
      {"the help source, a link to a FIFO",
       {},
       "PIPE",
       "COMV.TXT",
       "Unable to Open C:\\COMV.TXT; Error=5",
       {}},
      {"the index, a link to a FIFO",
       {{"COMV.TXT", "Text\r\n"}},
       "PIPE",
       "COMVIND.TXT",
       "Unable to open COMVIND.TXT",
       {}},
      {"an included file, a FIFO",
       {{"COMV.TXT", "!INCLUDE A.TXT\r\n"}},
       "A.TXT",
       nullptr,
       "Unable to Open C:\\A.TXT; Error=5",
       {{"COMV.NEW", ""}}},
      {"the copy's name, a FIFO",
       {{"COMV.TXT", "Text\r\n"}},
       "COMV.NEW",
       nullptr,
       "Unable to Open C:\\COMV.NEW; Error=5",
       {}},
      {"an included file, a link to a device",
       {{"COMV.TXT", "!INCLUDE A.TXT\r\n"}},
       "NULL.DEV",
       "A.TXT",
       "Unable to Open C:\\A.TXT; Error=5",
       {{"COMV.NEW", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Tree files = c.tree;
    if (std::string(c.link ? c.link : "") != "COMVIND.TXT") files["COMVIND.TXT"] = "Alpha 12\r\n";
    WriteTree(dir.path(), files);
    const std::string special = dir.path() + "/" + c.special;
    if (std::string_view(c.special).ends_with(".DEV")) {
      if (mknod(special.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
      }
    } else {
      ASSERT_EQ(0, mkfifo(special.c_str(), 0644));
    }
    if (c.link) fs::create_symlink(c.special, fs::path(dir.path()) / c.link);
    OpenWatch watch;
    watch.Watch(special);
    RunResult result = RunFoliweld(dir.path());
    EXPECT_EQ(255, result.exit_code);
    EXPECT_TRUE(EndsWith(result.console, std::string(c.message) + "\r\n")) << result.console;
    EXPECT_FALSE(watch.Opened()) << c.special << " was opened";
    Tree expected = files;
    expected.insert(c.copies.begin(), c.copies.end());
    EXPECT_EQ(expected, ReadTree(dir.path()));
  }
}

// --- National letters and copies' modes on disk --------------------------------------------

TEST(NationalNameTest, AnIncludeReachesAFileWhoseNameHoldsANationalSmallLetter) {
  // "\x81" is a small u with umlaut; the include name is upper-cased to "\x9A" (its capital).
  const std::string on_disk =
      "\x81"
      "ber.txt";
  const Tree tree = {
      {"COMVIND.TXT", "Alpha 12\r\n"},
      {"COMV.TXT", "!include " + on_disk + "\r\n"},
      {on_disk, "!TOPIC 1 Alpha\r\n"},
  };
  TempDir dir;
  WriteTree(dir.path(), tree);
  RunResult result = RunFoliweld(dir.path());
  EXPECT_EQ(0, result.exit_code) << result.console;
  Tree expected = tree;
  expected["COMV.NEW"] =
      "!include \x9A"
      "BER.NEW\r\n";
  expected
      ["\x9A"
       "BER.NEW"] = "!TOPIC 1 Alpha\r\n\r\n;!MANPAGE\r\nReference: Pg 12\r\n";
  EXPECT_EQ(expected, ReadTree(dir.path()));
}

unsigned ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777u : 0u;
}

TEST(CopyModeTest, CopiesTakeTheirSourcesRightsAndLinkedCopiesAreReplaced) {
  const Tree tree = {
      {"COMVIND.TXT", "Alpha 12\r\n"},
      {"COMV.TXT", "Top\r\n!INCLUDE PRIVATE.TXT\r\n!INCLUDE SHARED.TXT\r\n"},
      {"PRIVATE.TXT", "Private\r\n"},
      {"SHARED.TXT", "Shared\r\n"},
      {"SHARED.NEW", "An old copy\r\n"},
      {"KEEP.TXT", "Another name's text\r\n"},
  };
  TempDir dir;
  WriteTree(dir.path(), tree);
  const fs::path root = dir.path();
  fs::permissions(root / "COMV.TXT", static_cast<fs::perms>(0640));
  fs::permissions(root / "PRIVATE.TXT", static_cast<fs::perms>(0600));
  fs::permissions(root / "SHARED.TXT", static_cast<fs::perms>(0600));
  fs::permissions(root / "SHARED.NEW", static_cast<fs::perms>(0664));
  fs::remove(root / "SHARED.NEW");
  fs::create_hard_link(root / "KEEP.TXT", root / "SHARED.NEW");  // a copy linked elsewhere
  const mode_t saved = umask(022);
  RunResult result = RunFoliweld(dir.path());
  umask(saved);
  EXPECT_EQ(0, result.exit_code) << result.console;
  EXPECT_EQ(0640u, ModeOf(root / "COMV.NEW"));
  EXPECT_EQ(0600u, ModeOf(root / "PRIVATE.NEW"));
  EXPECT_EQ(0600u, ModeOf(root / "SHARED.NEW"));  // a new file, made like its source
  EXPECT_EQ(1u, fs::hard_link_count(root / "KEEP.TXT"));
  Tree expected = tree;
  expected["COMV.NEW"] = "Top\r\n!INCLUDE PRIVATE.NEW\r\n!INCLUDE SHARED.NEW\r\n";
  expected["PRIVATE.NEW"] = "Private\r\n";
  expected["SHARED.NEW"] = "Shared\r\n";
  EXPECT_EQ(expected, ReadTree(dir.path()));
}

// Read-only sources, and a read-only copy left by an earlier run: every copy is made writable by
// its owner, so that the next run can rewrite it. The runs are made by a user whom the permission
// bits bind (root's are passed over).
TEST(CopyModeTest, CopiesOfReadOnlySourcesCanBeRewrittenByTheNextRun) {
  const Tree tree = {
      {"COMVIND.TXT", "Alpha 12\r\n"},
      {"COMV.TXT", "Top\r\n!INCLUDE SUB\\PART.TXT\r\n"},
      {"Sub/PART.TXT", "!TOPIC 1 Alpha\r\n"},
      {"COMV.NEW", "An old copy\r\n"},
  };
  TempDir root;  // holds the start directory, open to all so that the user can reach it
  fs::permissions(root.path(), static_cast<fs::perms>(0755));
  const fs::path start = root.path() + "/start";
  WriteTree(start, tree);
  RunOptions options;
  if (geteuid() == 0) {
    GiveTo(start, kNobody);
    options.uid = kNobody;
  }
  for (const char* name : {"COMV.TXT", "Sub/PART.TXT", "COMV.NEW", "COMVIND.TXT"}) {
    fs::permissions(start / name, static_cast<fs::perms>(0444));
  }
  const mode_t saved = umask(022);
  RunResult first = RunFoliweld(start, options);
  RunResult second = RunFoliweld(start, options);
  umask(saved);
  EXPECT_EQ(0, first.exit_code) << first.console;
  EXPECT_EQ(0, second.exit_code) << second.console;
  EXPECT_EQ(0644u, ModeOf(start / "COMV.NEW"));
  EXPECT_EQ(0644u, ModeOf(start / "Sub" / "PART.NEW"));
  EXPECT_EQ(0444u, ModeOf(start / "COMV.TXT"));
  Tree expected = tree;
  expected["COMV.NEW"] = "Top\r\n!INCLUDE SUB\\PART.NEW\r\n";
  expected["Sub/PART.NEW"] = "!TOPIC 1 Alpha\r\n\r\n;!MANPAGE\r\nReference: Pg 12\r\n";
  EXPECT_EQ(expected, ReadTree(start));
}

// A copy left by another user: one that the run's user may not write is replaced by a new copy of
// the user's own, made like its source, where its directory allows the removal; one that the user
// may write, through the bits of all or of its group, is rewritten and keeps its owner and mode.
TEST(CopyModeTest, ACopyThatTheUserMayNotWriteIsReplacedWhereItsDirectoryAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "a copy of another user's needs root to be made";
  constexpr int kOther = 65533;
  struct Case {
    const char* what;
    int copy_group;
    unsigned copy_mode;
    bool sticky_directory;  // SUB is root's, mode 1777: others' files in it are theirs to remove
    bool replaced;          // else rewritten in place, or refused when the directory is sticky
  };
  const Case cases[] = {
      {"mode 0644, in the user's own directory", kOther, 0644, false, true},
      {"mode 0444, in the user's own directory", kOther, 0444, false, true},
      {"mode 0666: all may write it", kOther, 0666, false, false},
      {"mode 0664, of the user's group", kNobody, 0664, false, false},
      {"mode 0644, in a sticky directory", kOther, 0644, true, false},
  };
  const Tree tree = {
      {"COMVIND.TXT", "Alpha 12\r\n"},
      {"COMV.TXT", "!INCLUDE SUB\\PART.TXT\r\n"},
      {"SUB/PART.TXT", "!TOPIC 1 Alpha\r\n"},
      {"SUB/PART.NEW", "An old copy\r\n"},
  };
  const std::string converted = "!TOPIC 1 Alpha\r\n\r\n;!MANPAGE\r\nReference: Pg 12\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;  // holds the start directory, open to all so that the user can reach it
    fs::permissions(root.path(), static_cast<fs::perms>(0755));
    const fs::path start = root.path() + "/start";
    WriteTree(start, tree);
    GiveTo(start, kNobody);
    const fs::path copy = start / "SUB" / "PART.NEW";
    ASSERT_EQ(0, lchown(copy.c_str(), kOther, c.copy_group));
    fs::permissions(copy, static_cast<fs::perms>(c.copy_mode));
    if (c.sticky_directory) {
      ASSERT_EQ(0, lchown((start / "SUB").c_str(), 0, 0));
      ASSERT_EQ(0, chmod((start / "SUB").c_str(), 01777));
    }
    RunOptions options;
    options.uid = kNobody;
    const mode_t saved = umask(022);
    RunResult result = RunFoliweld(start, options);
    umask(saved);
    Tree expected = tree;
    expected["COMV.NEW"] = "!INCLUDE SUB\\PART.NEW\r\n";
    struct stat info;
    ASSERT_EQ(0, stat(copy.c_str(), &info));
    if (c.sticky_directory) {
      EXPECT_EQ(255, result.exit_code);
      EXPECT_TRUE(EndsWith(result.console, "Unable to Open C:\\SUB\\PART.NEW; Error=5\r\n"))
          << result.console;
      expected["COMV.NEW"] = "";
    } else {
      EXPECT_EQ(0, result.exit_code) << result.console;
      expected["SUB/PART.NEW"] = converted;
    }
    EXPECT_EQ(expected, ReadTree(start.string()));
    EXPECT_EQ(c.replaced ? kNobody : kOther, static_cast<int>(info.st_uid));
    EXPECT_EQ(c.replaced ? 0644u : c.copy_mode, info.st_mode & 07777u);
  }
}

// --- Standard output into a file of the tree -----------------------------------------------

TEST(ConsoleFileTest, AConsoleWrittenIntoACopyOrASourceEndsTheRunBeforeEitherIsTouched) {
  struct Case {
    const char* what;
    const char* stdout_file;
    Tree tree;
    const char* message;
  };
  const Case cases[] = {
      {"foliweld > COMV.NEW", "COMV.NEW", kSmallTree,
       "Unable to convert C:\\COMV.TXT: C:\\COMV.NEW is in use\r\n"},
      {"foliweld > out.txt, which the tree includes",
       "out.txt",
       {{"COMVIND.TXT", "Alpha 12\r\n"}, {"COMV.TXT", "!INCLUDE out.txt\r\n"}},
       "Unable to convert C:\\OUT.TXT: C:\\OUT.TXT is in use\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteTree(dir.path(), c.tree);
    RunOptions options;
    options.stdout_mode = Stdout::kFile;
    options.stdout_file = c.stdout_file;
    RunResult result = RunFoliweld(dir.path(), options);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(255, result.exit_code);
    const std::string console = ReadFile(dir.path() + "/" + c.stdout_file);
    EXPECT_TRUE(EndsWith(console, c.message)) << console;
    EXPECT_EQ(1u, CountOf(console, "Unable to convert")) << "the console alone, once";
    // Nothing else was written: the sources as they were; COMV.NEW only where it was the
    // console, or empty as a copy stopped at its include line.
    Tree expected = c.tree;
    expected[c.stdout_file] = console;
    if (std::string(c.stdout_file) != "COMV.NEW") expected["COMV.NEW"] = "";
    EXPECT_EQ(expected, ReadTree(dir.path()));
  }
  // A console written into a file that the tree leaves alone changes nothing.
  TempDir dir;
  WriteTree(dir.path(), kSmallTree);
  RunOptions options;
  options.stdout_mode = Stdout::kFile;
  options.stdout_file = "run.log";
  RunResult result = RunFoliweld(dir.path(), options);
  EXPECT_EQ(0, result.exit_code);
  EXPECT_TRUE(EndsWith(ReadFile(dir.path() + "/run.log"), kClosingLine));
}

// --- Two refusals at once ------------------------------------------------------------------

// Where two refusals apply to a source, the first in the converter's order is given, as the
// system answers them: standard output's file, opened as a shell opens it, before the copy of
// another source; the open of a source whose directory is missing (error 3) before its copy's
// name.
TEST(RefusalOrderTest, OfTwoRefusalsThatApplyTheFirstInTheOrderWins) {
  const std::string long_name = std::string(12, 'D') + "\\" + std::string(60, 'L') + ".T";
  struct Case {
    const char* what;
    Tree tree;
    const char* stdout_file;  // standard output's file; a pipe when null
    std::string message;
    Tree copies;
  };
  const Case cases[] = {
      {"foliweld -q > B.DOC, B.DOC included after B.TXT",
       {{"COMV.TXT", "!INCLUDE B.TXT\r\n!INCLUDE B.DOC\r\n"}, {"B.TXT", "b\r\n"}, {"B.DOC", ""}},
       "B.DOC",
       "Unable to convert C:\\B.DOC: C:\\B.DOC is in use",
       {{"COMV.NEW", ""}, {"B.NEW", "b\r\n"}}},
      {"a source in a missing directory, whose copy's name is too long",
       {{"COMV.TXT", "!INCLUDE " + long_name + "\r\n"}},
       nullptr,
       "Unable to Open C:\\" + long_name + "; Error=3",
       {{"COMV.NEW", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Tree files = c.tree;
    files["COMVIND.TXT"] = "Alpha 12\r\n";
    WriteTree(dir.path(), files);
    RunOptions options;
    options.args = {"-q"};
    if (c.stdout_file) {
      options.stdout_mode = Stdout::kFile;
      options.stdout_file = c.stdout_file;
    }
    RunResult result = RunFoliweld(dir.path(), options);
    EXPECT_EQ(255, result.exit_code);
    Tree expected = files;
    expected.insert(c.copies.begin(), c.copies.end());
    if (c.stdout_file) {
      result.console = ReadFile(dir.path() + "/" + c.stdout_file);
      expected[c.stdout_file] = result.console;
    }
    EXPECT_TRUE(EndsWith(result.console, c.message + "\r\n")) << result.console;
    EXPECT_EQ(expected, ReadTree(dir.path()));
  }
}

// --- A stack too small for the deepest includes --------------------------------------------

TEST(StackTest, TheStackForThirtyOneLevelsIsHadOrTheRunStopsWith202BeforeReading) {
  // COMV.TXT includes L1.TXT, which includes L2.TXT, and so on: 31 levels below the top.
  Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"}, {"COMV.TXT", "!INCLUDE L1.TXT\r\n"}};
  for (int level = 1; level <= 31; ++level) {
    std::string text = "!TOPIC " + std::to_string(level) + " Alpha\r\nText.\r\n";
    if (level < 31) text += "!INCLUDE L" + std::to_string(level + 1) + ".TXT\r\n";
    tree["L" + std::to_string(level) + ".TXT"] = text;
  }
  constexpr uint64_t kSmallStack = uint64_t{48} * 1024;  // too small for 31 levels
  struct Case {
    const char* what;
    uint64_t soft;
    uint64_t hard;
    int exit_code;
  };
  const Case cases[] = {
      {"a small soft limit is raised", kSmallStack, 0, 0},
      {"a small hard limit cannot be raised", kSmallStack, kSmallStack, 202},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteTree(dir.path(), tree);
    OpenWatch watch;
    watch.Watch(dir.path() + "/COMVIND.TXT");
    RunOptions options;
    options.limits.stack_bytes = c.soft;
    options.limits.stack_hard_bytes = c.hard;
    RunResult result = RunFoliweld(dir.path(), options);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(0, result.signal);
    EXPECT_EQ(c.exit_code, result.exit_code);
    if (c.exit_code == 0) {
      EXPECT_TRUE(EndsWith(result.console, kClosingLine));
      EXPECT_EQ(tree.size() - 1 + tree.size(), ReadTree(dir.path()).size()) << "every copy";
    } else {
      EXPECT_TRUE(EndsWithRuntimeError(result.console, c.exit_code));
      EXPECT_FALSE(watch.Opened()) << "the index was read";
      EXPECT_EQ(tree, ReadTree(dir.path()));
    }
  }
}

// --- Names that would act on a terminal -----------------------------------------------------

TEST(TerminalBytesTest, ControlCharactersOfANameShowAsQuestionMarksOnATerminalOnly) {
  // An include name that sets a terminal's title and rings its bell, and a missing file of that
  // name: it is shown in the progress line and in the message.
  const Tree tree = {{"COMVIND.TXT", "Alpha 12\r\n"},
                     {"COMV.TXT", "!INCLUDE x\x1b]0;owned\x07.txt\r\n"}};
  const std::string message_on_pipe = "Unable to Open C:\\X\x1b]0;OWNED\x07.TXT; Error=2\r\n";
  for (Stdout mode : {Stdout::kPipe, Stdout::kTerminal}) {
    const bool terminal = mode == Stdout::kTerminal;
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    TempDir dir;
    WriteTree(dir.path(), tree);
    RunOptions options;
    options.stdout_mode = mode;
    RunResult result = RunFoliweld(dir.path(), options);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(255, result.exit_code);
    if (terminal) {
      EXPECT_TRUE(EndsWith(result.console, "Unable to Open C:\\X?]0;OWNED?.TXT; Error=2\x1b[K\r\n"))
          << result.console;
      for (char c : result.console) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 32 ? byte != 127 : byte == '\r' || byte == '\n' || byte == '\x1b')
            << "byte " << int{byte};
      }
      // The console's own erases are all the escapes there are.
      EXPECT_EQ(CountOf(result.console, "\x1b"), CountOf(result.console, "\x1b[K"));
    } else {
      EXPECT_TRUE(EndsWith(result.console, message_on_pipe)) << result.console;
    }
  }
}

}  // namespace
}  // namespace foliweld::e2e
