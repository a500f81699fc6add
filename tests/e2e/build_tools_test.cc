// The depfile read by the real make and ninja (each found on PATH; a test without one is skipped):
// a build converts the tree once, then again only when a file that the run read changed; an
// included file removed with its include line stops neither; names with the bytes that the
// depfile escapes or writes as they are round-trip through both, also at a path's start, where
// a rule of its own begins with them; a name that the depfile refuses runs no command of it and
// leaves the depfile as it was; and a target named by --depfile-target lets ninja take a run
// under an absolute -C.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace foliweld::e2e {
namespace {

namespace fs = std::filesystem;

enum class Tool { kMake, kNinja, kNinjaDepsGcc };

std::string NameOf(Tool tool) {
  switch (tool) {
    case Tool::kMake:
      return "make";
    case Tool::kNinja:
      return "ninja";
    case Tool::kNinjaDepsGcc:
      return "ninja_deps_gcc";
  }
  return {};
}

// `text` as a build file of `tool` holds it: in a path for make a blank as "\ " and "#" as "\#",
// for ninja a blank as "$ "; "$" as "$$" for both, which read it in commands too.
std::string Escaped(Tool tool, const std::string& text, bool path = true) {
  std::string escaped;
  for (char c : text) {
    if (c == '$') escaped += '$';
    if (path && (c == ' ' || c == '#') && tool == Tool::kMake) escaped += '\\';
    if (path && c == ' ' && tool != Tool::kMake) escaped += '$';
    escaped += c;
  }
  return escaped;
}

// The build file of a tree in `tree` ("." for the build's own directory), which runs foliweld
// there with `options` and names `target` as the copy.
std::string BuildFile(Tool tool, const std::string& tree, const std::string& options,
                      const std::string& target) {
  const std::string prefix = tree == "." ? "" : tree + "/";
  const std::string depfile = prefix + "COMV.d";
  const std::string command = Escaped(tool,
                                      std::string("'") + FOLIWELD_BINARY + "' -q -C '" + tree +
                                          "' --depfile '" + depfile + "'" + options,
                                      false);
  const std::string rule = Escaped(tool, target) + ": " + (tool == Tool::kMake ? "" : "foliweld ") +
                           Escaped(tool, prefix + "COMVIND.TXT") + " " +
                           Escaped(tool, prefix + "COMV.TXT") + "\n";
  if (tool == Tool::kMake) {
    return ".DELETE_ON_ERROR:\n" + rule + "\t" + command + "\n-include " + Escaped(tool, depfile) +
           "\n";
  }
  return "rule foliweld\n  command = " + command + "\n  depfile = " + Escaped(tool, depfile) +
         "\n" + (tool == Tool::kNinjaDepsGcc ? "  deps = gcc\n" : "") + "build " + rule;
}

// One build in a fresh directory: its build file, its help tree, and the runs of the tool.
class Scene {
 public:
  Scene(Tool tool, std::string program) : tool_(tool), program_(std::move(program)) {}

  // Writes the build file for the tree in `tree` of the scene's directory; foliweld gets
  // `options` besides its own, and the build names `target` as the copy (the copy's path if
  // empty).
  void WriteBuildFile(const std::string& tree = ".", const std::string& options = "",
                      const std::string& target = "") {
    const std::string copy = !target.empty() ? target
                             : tree == "."   ? "COMV.NEW"
                                             : tree + "/COMV.NEW";
    WriteFile(Path(tool_ == Tool::kMake ? "Makefile" : "build.ninja"),
              BuildFile(tool_, tree, options, copy));
  }

  // Writes the files of a tree with their times set back, so that whatever the build writes is
  // newer.
  void WriteFiles(const Tree& tree) {
    WriteTree(dir_.path(), tree);
    const auto past = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    for (const auto& [name, contents] : tree) fs::last_write_time(Path(name), past);
  }
  // Gives the file `name` a time after everything the build has written so far.
  void Touch(const std::string& name) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::last_write_time(Path(name), fs::file_time_type::clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  struct Build {
    int exit_code;
    bool converted;      // foliweld ran to its last line
    std::string output;  // what the tool and foliweld wrote
  };
  Build Run() {
    RunOptions options;
    options.program = program_;
    RunResult result = RunFoliweld(dir_.path(), options);
    std::string output = result.console + result.errors;
    const bool converted = output.find("Now run TIPBUILD") != std::string::npos;
    return {result.exit_code, converted, std::move(output)};
  }
  // Runs the build, which must end well and convert or not as `converts` says.
  void Expect(bool converts, const std::string& step) {
    SCOPED_TRACE(step);
    Build build = Run();
    EXPECT_EQ(0, build.exit_code) << build.output;
    EXPECT_EQ(converts, build.converted) << build.output;
  }

  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

 private:
  Tool tool_;
  std::string program_;
  TempDir dir_;
};

class BuildToolsTest : public ::testing::TestWithParam<Tool> {
 protected:
  void SetUp() override {
    program_ = FindOnPath(GetParam() == Tool::kMake ? "make" : "ninja");
    if (program_.empty()) GTEST_SKIP() << NameOf(GetParam()) << " is not on PATH: skipped";
  }
  Scene NewScene() const { return Scene(GetParam(), program_); }

  std::string program_;
};

// A help tree whose COMV.TXT includes `included`.
Tree TreeIncluding(const std::string& included) {
  return {{"COMVIND.TXT", "Alpha 12\r\n"},
          {"COMV.TXT", "!TOPIC 1 Alpha\r\n!INCLUDE " + included + "\r\n"},
          {included, "Part\r\n"}};
}

// Each name in the middle of a path and at its start: the tree is converted once, again after
// the included file changed, and again, without a stop, after it was removed with its include
// line.
TEST_P(BuildToolsTest, NamesRoundTripAndARemovedIncludeStopsNoBuild) {
  struct Case {
    std::string tree;      // the tree's directory, "." for the build's own
    std::string included;  // the name that COMV.TXT includes
  };
  std::vector<Case> cases;
  for (const char* name :
       {"A B.TXT",      "A#B.TXT", "A$B.TXT",    "A(1).TXT",       "A]B.TXT",
        "A!B.TXT",      "A~B.TXT", "A,B.TXT",    "A{B}@C+D-E.TXT", "\u00e4B.TXT",
        "\x81\xff.TXT", "#B.TXT",  "$B.TXT",     "(B).TXT",        "!B.TXT",
        ",B.TXT",       "]B.TXT",  "\u00e4.TXT", "-B.TXT",         "SUB DIR/$#B.TXT"}) {
    cases.push_back({".", name});
  }
  cases.push_back({" #$ lead dir", "B.TXT"});  // every path of the rule begins with a blank
  for (const Case& k : cases) {
    SCOPED_TRACE("'" + k.tree + "' '" + k.included + "'");
    const std::string prefix = k.tree == "." ? "" : k.tree + "/";
    Scene scene = NewScene();
    Tree tree;
    for (const auto& [name, contents] : TreeIncluding(k.included)) tree[prefix + name] = contents;
    scene.WriteFiles(tree);
    scene.WriteBuildFile(k.tree);
    scene.Expect(true, "first build");
    scene.Expect(false, "nothing changed");
    scene.Touch(prefix + k.included);
    scene.Expect(true, "the included file changed");
    scene.Expect(false, "nothing changed since");
    fs::remove(scene.Path(prefix + k.included));
    WriteFile(scene.Path(prefix + "COMV.TXT"), "!TOPIC 1 Alpha\r\n");
    scene.Expect(true, "the included file removed with its include line");
    scene.Expect(false, "nothing changed since the removal");
  }
}

// A name that the depfile refuses: the run fails the build, the depfile of the run before stays,
// and no command that the name holds ever runs, in this build or the next; once the name is gone
// the build goes on as before.
TEST_P(BuildToolsTest, ARefusedNameRunsNoCommandAndLeavesTheDepfile) {
  for (const std::string name :
       {"COMVIND.TXT;date>PWNED;.x", "COMVIND.TXT;touch${IFS}PWNED;.x", "A|B.TXT", "A\tB.TXT"}) {
    SCOPED_TRACE(name);
    Scene scene = NewScene();
    scene.WriteFiles(TreeIncluding("PART.TXT"));
    scene.WriteBuildFile();
    scene.Expect(true, "first build, with a good name");
    const std::string depfile = ReadFile(scene.Path("COMV.d"));
    WriteFile(scene.Path(name), "Hostile\r\n");
    WriteFile(scene.Path("COMV.TXT"), "!TOPIC 1 Alpha\r\n!INCLUDE " + name + "\r\n");
    for (const char* step : {"the refused name", "the refused name again"}) {
      SCOPED_TRACE(step);
      scene.Touch("COMV.TXT");  // a build that must run its recipe, whichever it reads
      Scene::Build build = scene.Run();
      EXPECT_NE(0, build.exit_code) << build.output;
      EXPECT_NE(std::string::npos, build.output.find("cannot be named in a make rule"))
          << build.output;
      EXPECT_EQ(depfile, ReadFile(scene.Path("COMV.d")));
      EXPECT_FALSE(fs::exists(scene.Path("PWNED"))) << "a command of the name ran";
    }
    WriteFile(scene.Path("COMV.TXT"), "!TOPIC 1 Alpha\r\n!INCLUDE PART.TXT\r\n");
    fs::remove(scene.Path(name));
    scene.Expect(true, "the name gone");
    scene.Expect(false, "nothing changed since");
  }
}

// Under an absolute -C the paths of the depfile are absolute, and a build that names the copy
// otherwise takes the rule only when --depfile-target gives it the build's own name.
TEST_P(BuildToolsTest, ATargetNamedAsTheBuildNamesItBuildsOnceUnderAnAbsoluteDirectory) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "with --depfile-target" : "without it");
    Scene scene = NewScene();
    Tree tree;
    for (const auto& [name, contents] : TreeIncluding("PART.TXT")) tree["help/" + name] = contents;
    scene.WriteFiles(tree);
    scene.WriteBuildFile(scene.Path("help"), named ? " --depfile-target help/COMV.NEW" : "",
                         "help/COMV.NEW");
    scene.Expect(true, "first build");
    const Scene::Build again = scene.Run();
    EXPECT_EQ(0, again.exit_code) << again.output;
    // make reads any target of the depfile; ninja (without deps = gcc) only the build's own.
    const bool converts_again = !named && GetParam() == Tool::kNinja;
    EXPECT_EQ(converts_again, again.converted) << again.output;
    if (named) {
      scene.Touch("help/PART.TXT");
      scene.Expect(true, "the included file changed");
      scene.Expect(false, "nothing changed since");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, BuildToolsTest,
                         ::testing::Values(Tool::kMake, Tool::kNinja, Tool::kNinjaDepsGcc),
                         [](const ::testing::TestParamInfo<Tool>& info) {
                           return NameOf(info.param);
                         });

}  // namespace
}  // namespace foliweld::e2e
