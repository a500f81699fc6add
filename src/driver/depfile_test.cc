/*
 * Checks the depfile from both ends: the escaping and the naming rules on hand-made paths, and the
 * written file through whole runs of RunProgram. A run reads its tree from a fake host, while the
 * depfile goes through a separate fake system, so the two share file identities only where a test
 * links them. That link has to be made before the run, because the check against the run's files
 * looks it up then.
 */
#include "driver/depfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "driver/program.h"
#include "support/fake_host.h"
#include "support/fake_system.h"
#include "support/test_support.h"

namespace foliweld {
namespace {

TEST(DepfileTest, TheRuleWritesEveryPathAsMakeReadsIt) {
  struct Case {
    RulePaths paths;
    const char* rule;
  } cases[] = {
      {{"COMV.NEW", {"COMVIND.TXT", "COMV.TXT"}, {}}, "COMV.NEW: COMVIND.TXT COMV.TXT\n"},
      {{"help/COMV.NEW",
        {"help/COMVIND.TXT", "help/COMV.TXT", "help/Sub/Intro.txt", "help/B.TXT"},
        {"help/Sub/Intro.txt", "help/B.TXT"}},
       "help/COMV.NEW: help/COMVIND.TXT help/COMV.TXT help/Sub/Intro.txt help/B.TXT\n"
       "help/Sub/Intro.txt:\nhelp/B.TXT:\n"},
      {{"my help/COMV.NEW", {"my help/a b#c$d.txt"}, {"my help/a b#c$d.txt"}},
       "my\\ help/COMV.NEW: my\\ help/a\\ b\\#c$$d.txt\nmy\\ help/a\\ b\\#c$$d.txt:\n"},
      {{"/srv/$x#/COMV.NEW", {"/srv/$x#/  ", "/srv/$x#/$$"}, {}},
       "/srv/$$x\\#/COMV.NEW: /srv/$$x\\#/\\ \\  /srv/$$x\\#/$$$$\n"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.rule, DepfileRule(k.paths)) << k.rule;
  }
}

TEST(DepfileTest, OnlyPathsThatMakeAndNinjaReadBackCanBeNamed) {
  // Near misses of each rule: "a(1).txt" does not end in ")", "a)" has no "(", ".New" has
  // lower-case letters and ".A.B" a second dot. "\x81\xff" passes only because bytes are compared
  // unsigned; as negative chars they would count as below 32.
  const std::vector<std::string> good = {"COMV.NEW",    "help/Sub/Intro.txt",
                                         "a b#c$d.txt", "a(1).txt",
                                         "a]b",         "a!b,c+d@e",
                                         "{x}-y",       "x/~b.txt",
                                         "\x81\xff",    ".b",
                                         ".New",        ".A.B",
                                         "a.IGNORE",    "-b",
                                         "a)",          "#x",
                                         "$x",          " lead/x.txt"};
  for (const std::string& path : good) {
    EXPECT_TRUE(CanBeNamedInMakeRule(path)) << path;
  }
  std::vector<std::string> bad = {"~b.txt",   "~/x",     "a(b)",     "(1)",
                                  "x/lib(m)", ".IGNORE", ".SECOND_X"};
  // The byte stands between two letters, so no rule about the start or end of a path can be what
  // refuses it.
  for (char c : std::string("&'\"*?;|<>:=\\%[^`\x7f")) bad.push_back(std::string("a") + c + "b");
  for (int c = 1; c < 32; ++c) bad.push_back("a" + std::string(1, static_cast<char>(c)) + "b");
  // The length is given because a string built from the bare literal would end at the zero byte
  // and be "a", a good name.
  bad.push_back(std::string("a\0b", 3));
  for (const std::string& path : bad) {
    EXPECT_FALSE(CanBeNamedInMakeRule(path)) << path;
  }
}

// A run on the fake host, over a tree with an included source and the copies of an earlier run,
// whose depfile "deps.d" is written through a fake system.
struct DepfileRun {
  // The old copies exist before the run so that PlaceAt can find an identity for them too.
  DepfileRun() {
    host.AddFile("COMVIND.TXT", "Alpha 12\r\n");
    host.AddFile("COMV.TXT", "!TOPIC 1 Alpha\r\n!INCLUDE part.txt\r\n");
    host.AddFile("PART.TXT", "Part\r\n");
    host.AddFile("COMV.NEW", "old copy\r\n");
    host.AddFile("PART.NEW", "old copy\r\n");
  }

  // The system finds the fake host's file `name` at the path `path`.
  void PlaceAt(const std::string& path, std::string_view name) {
    FileIdentity identity;
    // A failure here leaves only this function; the calling test goes on.
    ASSERT_TRUE(host.FindIdentity(name, &identity)) << name;
    system.SetIdentity(path, identity);
  }

  int Run(const std::optional<std::string>& target = std::nullopt) {
    RunOptions options;
    options.depfile = "deps.d";
    options.depfile_target = target;
    return test_support::ExitCodeOf([&] { return RunProgram(host, system, options); });
  }

  FakeHost host;
  FakeSystem system;
};

TEST(WriteDepfileTest, TheRuleNamesTheTargetGivenOrTheCopyAndARuleForEachIncludedSource) {
  DepfileRun plain;
  // An existing file that the run does not read or write may be replaced.
  plain.host.AddFile("OTHER.D", "old rule\n");
  plain.PlaceAt("deps.d", "OTHER.D");
  ASSERT_EQ(0, plain.Run());
  EXPECT_EQ("COMV.NEW: COMVIND.TXT COMV.TXT PART.TXT\nPART.TXT:\n",
            plain.system.replaced_files().at("deps.d"));
  EXPECT_EQ("", plain.host.errors());
  DepfileRun named;
  ASSERT_EQ(0, named.Run("/abs/help dir/COMV.NEW"));
  EXPECT_EQ("/abs/help\\ dir/COMV.NEW: COMVIND.TXT COMV.TXT PART.TXT\nPART.TXT:\n",
            named.system.replaced_files().at("deps.d"));
}

TEST(WriteDepfileTest, AFileOfTheHelpTreeIsNeverReplaced) {
  for (const char* name : {"COMVIND.TXT", "COMV.TXT", "PART.TXT", "COMV.NEW", "PART.NEW"}) {
    SCOPED_TRACE(name);
    DepfileRun run;
    run.PlaceAt("deps.d", name);
    EXPECT_EQ(kDepfileNotWritten, run.Run());
    EXPECT_EQ("foliweld: cannot write deps.d: it is a file of the help tree\n", run.host.errors());
    EXPECT_TRUE(run.system.replaced_files().empty());
  }
}

TEST(WriteDepfileTest, RefusalsComeInTheirOrder) {
  // Each row but the last also breaks a later check, so the reason printed shows which check came
  // first.
  struct Case {
    const char* what;
    const char* include;  // the name that COMV.TXT includes
    std::optional<std::string> target;
    bool file_of_the_tree;  // deps.d is COMV.TXT
    int replace_error;
    const char* reason;
  } cases[] = {
      {"a source that cannot be named", "A;B.TXT", std::nullopt, true, EACCES,
       "'A;B.TXT' cannot be named in a make rule"},
      {"the target before the sources", "A;B.TXT", "x|y", true, EACCES,
       "'x|y' cannot be named in a make rule"},
      {"a file of the tree before the write", "PART.TXT", std::nullopt, true, EACCES,
       "it is a file of the help tree"},
      {"a write that fails", "PART.TXT", std::nullopt, false, EACCES, "Permission denied"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DepfileRun run;
    run.host.AddFile("A;B.TXT", "Other\r\n");
    // Takes the place of the constructor's COMV.TXT, so the run includes just the source named by
    // the row.
    run.host.AddFile("COMV.TXT", std::string("!INCLUDE ") + k.include + "\r\n");
    if (k.file_of_the_tree) run.PlaceAt("deps.d", "COMV.TXT");
    // Set in every row, yet only the last gets as far as ReplaceFile.
    run.system.SetReplaceError(k.replace_error);
    EXPECT_EQ(kDepfileNotWritten, run.Run(k.target));
    EXPECT_EQ(std::string("foliweld: cannot write deps.d: ") + k.reason + "\n", run.host.errors());
  }
}

}  // namespace
}  // namespace foliweld
