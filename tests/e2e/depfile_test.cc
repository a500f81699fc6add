// The depfile on the real binary: the paths it refuses to name, the files it refuses to replace,
// the devices, FIFOs and links it writes through, and the target that --depfile-target names.
// Each refusal leaves the depfile as it was and the copies complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace foliweld::e2e {
namespace {

namespace fs = std::filesystem;

// The names in a directory.
std::set<std::string> NamesIn(const std::string& dir) {
  // Takes in every kind of entry, so a stray temporary file, a link, a FIFO or a device shows up
  // here, where ReadTree passes over FIFOs and devices.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A help tree in `dir` that includes `included`, and an earlier depfile beside it.
Tree TreeIncluding(const std::string& included, const std::string& dir = "help") {
  // The included name is both text in COMV.TXT and the name of a real file, so the include has
  // something to lead to. "old rule\n" is the mark that shows whether the depfile was touched.
  return {{dir + "/COMVIND.TXT", "Alpha 12\r\n"},
          {dir + "/COMV.TXT", "!TOPIC 1 Alpha\r\n!INCLUDE " + included + "\r\n"},
          {dir + "/" + included, "Part\r\n"},
          {"out/deps.d", "old rule\n"}};
}

TEST(DepfileTest, APathThatMakeOrNinjaCannotReadBackIsNeverWritten) {
  struct Case {
    const char* what;
    std::string included;  // the help source that COMV.TXT includes
    std::string dir;       // -C
    // When empty, no --depfile-target is passed and the rule is named after the copy. That is why
    // an odd directory is refused as a:b/COMV.NEW, the target, and not as a:b/COMVIND.TXT.
    std::optional<std::string> target;
    // With "." as the directory the expected path has no "./" in front, which puts "~" and
    // ".IGNORE" at the very start of the name.
    std::string refused;  // the path that the message names
  } cases[] = {
      {"a recipe after ';'",
       "COMVIND.TXT;date>PWNED;.x",
       "help",
       {},
       "help/COMVIND.TXT;date>PWNED;.x"},
      {"a tab", "A\tB.TXT", "help", {}, "help/A\tB.TXT"},
      {"a control byte", "A\001B.TXT", "help", {}, "help/A\001B.TXT"},
      {"DEL", "A\177B.TXT", "help", {}, "help/A\177B.TXT"},
      {"'&'", "A&B.TXT", "help", {}, "help/A&B.TXT"},
      {"a quote", "A'B.TXT", "help", {}, "help/A'B.TXT"},
      {"a double quote", "A\"B.TXT", "help", {}, "help/A\"B.TXT"},
      {"'*'", "A*B.TXT", "help", {}, "help/A*B.TXT"},
      {"'?'", "A?B.TXT", "help", {}, "help/A?B.TXT"},
      {"'|'", "A|B.TXT", "help", {}, "help/A|B.TXT"},
      {"'<'", "A<B.TXT", "help", {}, "help/A<B.TXT"},
      {"'>'", "A>B.TXT", "help", {}, "help/A>B.TXT"},
      {"'=', which makes a line a variable", "A=B.TXT", "help", {}, "help/A=B.TXT"},
      {"'%', which makes a line a pattern rule", "A%B.TXT", "help", {}, "help/A%B.TXT"},
      {"'[', which make takes as a wildcard", "A[1].TXT", "help", {}, "help/A[1].TXT"},
      {"'^', which ninja ends a name at", "A^B.TXT", "help", {}, "help/A^B.TXT"},
      {"'`'", "A`B.TXT", "help", {}, "help/A`B.TXT"},
      {"'~' at the start, a home directory", "~B.TXT", ".", {}, "~B.TXT"},
      {"an archive member", "LIB(M)", "help", {}, "help/LIB(M)"},
      {"a special target of make", ".IGNORE", ".", {}, ".IGNORE"},
      {"':' in the directory, the target first", "PART.TXT", "a:b", {}, "a:b/COMV.NEW"},
      {"'\\' in the directory", "PART.TXT", "a\\b", {}, "a\\b/COMV.NEW"},
      {"the target given, before the sources", "A;B.TXT", "help", "x|y", "x|y"},
      {"the target given alone", "PART.TXT", "help", "COMV.NEW;rm -rf .", "COMV.NEW;rm -rf ."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    WriteTree(dir.path(), TreeIncluding(k.included, k.dir));
    std::vector<std::string> args = {"-q", "-C", k.dir, "--depfile", "out/deps.d"};
    if (k.target) args.insert(args.end(), {"--depfile-target", *k.target});
    RunResult result = RunWith(dir.path(), args);
    EXPECT_EQ(1, result.exit_code);
    EXPECT_EQ(
        "foliweld: cannot write out/deps.d: '" + k.refused + "' cannot be named in a make rule\n",
        result.errors);
    // Not const, because operator[] may insert: a depfile that is gone reads as an empty string
    // and fails the comparison.
    Tree after = ReadTree(dir.path());
    EXPECT_EQ("old rule\n", after["out/deps.d"]);
    // ReadTree's names carry no "./", so "./COMV.NEW" has to become "COMV.NEW" to be found;
    // "help/COMV.NEW" stays as it is.
    const std::string copy = fs::path(k.dir + "/COMV.NEW").lexically_normal().generic_string();
    EXPECT_EQ(1u, after.count(copy)) << "the copies are complete";
  }
}

// A plain conversion in a directory of its own gives the reference. Each case then asks for a
// depfile that is a source or a copy, by name or through a link, and help/ must still equal the
// reference.
TEST(DepfileTest, AFileOfTheHelpTreeInTheDepfilesPlaceIsNeverReplaced) {
  const Tree tree = TreeIncluding("PART.TXT");
  TempDir plain_dir;
  WriteTree(plain_dir.path(), tree);
  ASSERT_EQ(0, RunWith(plain_dir.path(), {"-q", "-C", "help"}).exit_code);
  const Tree converted = ReadTree(plain_dir.path() + "/help");
  struct Case {
    const char* file;    // the depfile
    const char* link;    // where a symbolic link at `file` points; nullptr: none
    const char* linked;  // the file of the tree that `file` is a hard link to; nullptr: none
  } cases[] = {
      {"help/COMVIND.TXT", nullptr, nullptr},      {"help/COMV.TXT", nullptr, nullptr},
      {"help/PART.TXT", nullptr, nullptr},         {"help/COMV.NEW", nullptr, nullptr},
      {"help/PART.NEW", nullptr, nullptr},         {"help/../help/./COMV.TXT", nullptr, nullptr},
      {"out/link.d", "../help/COMV.TXT", nullptr}, {"out/chain.d", "link.d", nullptr},
      {"out/copy.d", "../help/PART.NEW", nullptr}, {"out/hard.d", nullptr, "help/PART.TXT"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    TempDir dir;
    WriteTree(dir.path(), tree);
    // This first run makes COMV.NEW and PART.NEW, so that a depfile path naming a copy, or a link
    // to one, meets an existing file in the run under test.
    ASSERT_EQ(0, RunWith(dir.path(), {"-q", "-C", "help"}).exit_code) << "the copies are there";
    // Made in every case, as out/chain.d leads through it to help/COMV.TXT. The case of link.d
    // itself skips the creation below, which would throw on a name already taken.
    fs::create_symlink("../help/COMV.TXT", dir.path() + "/out/link.d");
    if (k.link != nullptr && std::string(k.file) != "out/link.d") {
      fs::create_symlink(k.link, dir.path() + "/" + k.file);
    }
    // A hard link has a path outside help/ and nothing to follow; only the identity of the file,
    // its device and inode, ties it to PART.TXT.
    if (k.linked != nullptr)
      fs::create_hard_link(dir.path() + "/" + k.linked, dir.path() + "/" + k.file);
    RunResult result = RunWith(dir.path(), {"-q", "-C", "help", "--depfile", k.file});
    EXPECT_EQ(1, result.exit_code);
    EXPECT_EQ("foliweld: cannot write " + std::string(k.file) + ": it is a file of the help tree\n",
              result.errors);
    EXPECT_EQ(converted, ReadTree(dir.path() + "/help"))
        << "sources and copies as a run without the depfile leaves them";
    EXPECT_EQ("old rule\n", ReadFile(dir.path() + "/out/deps.d"));
    EXPECT_TRUE(fs::is_symlink(dir.path() + "/out/link.d"));
  }
}

TEST(DepfileTest, AFifoIsWrittenInPlaceAndOneWithoutReaderRefusedAtOnce) {
  TempDir dir;
  WriteTree(dir.path(), TreeIncluding("PART.TXT"));
  const std::string fifo = dir.path() + "/out/deps.fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  fs::create_symlink("deps.fifo", dir.path() + "/out/to-fifo");
  RunOptions options;
  options.args = {"-q", "-C", "help", "--depfile", "out/deps.fifo"};
  // A blocking open of a FIFO for writing waits for a reader; a run stuck there is killed after 10
  // seconds and shows as timed_out.
  options.timeout_seconds = 10;
  RunResult alone = RunFoliweld(dir.path(), options);
  EXPECT_FALSE(alone.timed_out);
  EXPECT_EQ(1, alone.exit_code);
  // This is the text of ENXIO, which a non-blocking open for writing gives when nobody has the
  // FIFO open for reading.
  EXPECT_EQ("foliweld: cannot write out/deps.fifo: No such device or address\n", alone.errors);
  // O_NONBLOCK lets this open return without a writer. The descriptor must stay open across the
  // run: it is the reader that the program needs, and it keeps the written bytes in the FIFO until
  // they are read.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  options.args.back() = "out/to-fifo";
  RunResult read = RunFoliweld(dir.path(), options);
  EXPECT_EQ(0, read.exit_code) << read.errors;
  char rule[200] = {};
  // The "::" is needed because the local RunResult named read hides the function. The expected
  // rule is 75 bytes and fits the 199 asked for; a result of 0 or -1 becomes an empty string
  // below.
  const ssize_t got = ::read(reader, rule, sizeof rule - 1);
  close(reader);
  EXPECT_EQ("help/COMV.NEW: help/COMVIND.TXT help/COMV.TXT help/PART.TXT\nhelp/PART.TXT:\n",
            std::string(rule, got > 0 ? static_cast<size_t>(got) : 0));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/out/to-fifo"));
}

// A device node of the test's own (as /dev/null is: everything written to it is discarded) is
// written and stays a device; making one needs the right to, which a normal user lacks.
TEST(DepfileTest, ADeviceIsWrittenInPlaceNeverReplaced) {
  TempDir dir;
  WriteTree(dir.path(), TreeIncluding("PART.TXT"));
  const std::string node = dir.path() + "/out/null";
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
  }
  fs::create_symlink("null", dir.path() + "/out/to-null");
  for (const char* file : {"out/null", "out/to-null"}) {
    SCOPED_TRACE(file);
    RunResult result = RunWith(dir.path(), {"-q", "-C", "help", "--depfile", file});
    EXPECT_EQ(0, result.exit_code) << result.errors;
    EXPECT_TRUE(fs::is_character_file(node));
    // The null device gives end of file at once, while a regular file put in its place would hold
    // the rule.
    EXPECT_EQ("", ReadFile(node)) << "the rule is discarded";
  }
  EXPECT_EQ((std::set<std::string>{"deps.d", "null", "to-null"}), NamesIn(dir.path() + "/out"))
      << "nothing made beside it";
}

TEST(DepfileTest, ALinkToARegularFileStaysAndTheFileItLeadsToIsReplaced) {
  TempDir dir;
  WriteTree(dir.path(), TreeIncluding("PART.TXT"));
  fs::create_directory(dir.path() + "/links");
  // Relative targets count from the link's own directory, so both links lead from links/ into
  // out/: deps.d to an existing file, new.d to a name that does not exist yet.
  fs::create_symlink("../out/deps.d", dir.path() + "/links/deps.d");
  fs::create_symlink("../out/new.d", dir.path() + "/links/new.d");
  // The first line ties the copy to its sources. The second, a rule without prerequisites, keeps
  // make from stopping when the included file has been deleted.
  const std::string rule =
      "help/COMV.NEW: help/COMVIND.TXT help/COMV.TXT help/PART.TXT\nhelp/PART.TXT:\n";
  for (const char* file : {"links/deps.d", "links/new.d"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(0, RunWith(dir.path(), {"-q", "-C", "help", "--depfile", file}).exit_code);
    EXPECT_TRUE(fs::is_symlink(dir.path() + "/" + file));
  }
  EXPECT_EQ(rule, ReadFile(dir.path() + "/out/deps.d"));
  EXPECT_EQ(rule, ReadFile(dir.path() + "/out/new.d")) << "made where the link points";
  // Both directories should hold just deps.d and new.d, so a temporary file left in one of them
  // makes the sets differ.
  EXPECT_EQ(NamesIn(dir.path() + "/links"), NamesIn(dir.path() + "/out")) << "nothing left beside";
}

TEST(DepfileTest, TheTargetGivenNamesTheRuleAndNeedsADepfile) {
  TempDir dir;
  WriteTree(dir.path(), TreeIncluding("PART.TXT"));
  RunResult named = RunWith(dir.path(), {"-q", "-C", "help", "--depfile", "out/deps.d",
                                         "--depfile-target", "/abs/my help/COMV.NEW"});
  ASSERT_EQ(0, named.exit_code) << named.errors;
  EXPECT_EQ(
      "/abs/my\\ help/COMV.NEW: help/COMVIND.TXT help/COMV.TXT help/PART.TXT\nhelp/PART.TXT:\n",
      ReadFile(dir.path() + "/out/deps.d"));
  // The value is given once as an argument of its own and once after "=", there beside --help. The
  // missing --depfile wins over the help text: the console stays empty, and the exit code is 2,
  // where a refused depfile gives 1.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-q", "-C", "help", "--depfile-target", "COMV.NEW"},
        {"--depfile-target=COMV.NEW", "--help"}}) {
    SCOPED_TRACE(args[0]);
    TempDir refused;
    const Tree tree = TreeIncluding("PART.TXT");
    WriteTree(refused.path(), tree);
    RunResult result = RunWith(refused.path(), args);
    EXPECT_EQ(2, result.exit_code);
    EXPECT_EQ("foliweld: option '--depfile-target' needs '--depfile'; see 'foliweld --help'\n",
              result.errors);
    EXPECT_EQ("", result.console);
    EXPECT_EQ(tree, ReadTree(refused.path())) << "nothing written";
  }
}

}  // namespace
}  // namespace foliweld::e2e
