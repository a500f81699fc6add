// The copy of whole lines against the line loop alone: whole conversions of generated help trees
// with the copy on and off must give the same copies, the same console bytes, the same reads and
// writes of the host, and the same matches. The trees hold every kind of line, national
// characters, every line end, long lines and Ctrl-Z, in a top-level file (128-byte buffers) and
// included files (16384-byte buffers, or 128 bytes when the heap has no room for them).
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/help_converter.h"
#include "index/page_ref.h"
#include "run/run_state.h"
#include "support/fake_host.h"
#include "support/test_support.h"
#include "text/test_country.h"

namespace foliweld {
namespace {

// A fixed generator of help trees: the same trees every run.
class TreeMaker {
 public:
  uint32_t Next(uint32_t n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33) % n;
  }

  // A help source of `lines` lines and an include directive for each of `includes`, each at a
  // place of its own.
  std::string Source(int lines, const std::vector<std::string>& includes) {
    std::vector<std::string> all(static_cast<size_t>(lines));
    for (std::string& line : all) line = Line();
    for (const std::string& name : includes) {
      all.insert(all.begin() + Next(static_cast<uint32_t>(all.size()) + 1),
                 (Next(2) ? "!INCLUDE " : "!include ") + name);
    }
    std::string text;
    for (const std::string& line : all) text += line + LineEnd();
    if (Next(8) == 0) text.insert(Next(static_cast<uint32_t>(text.size()) + 1), 1, '\x1a');
    return text;
  }

 private:
  std::string Line() {
    static const char* const kLines[] = {
        "!TOPIC 20 ClearLine",
        "!topic 21 setspeed",
        "!TOPIC 22 SetSpeed,TBuffer",
        "!TOPIC 23 Nothing",
        "!TOPIC 24 SetSpeed",
        "!TOPIC\tSetSpeed",
        "!BIAS 100",
        "!bias -3",
        "!BIAS x",
        ";!MANPAGE",
        ";!manpage",
        ";!MANPAGE ",
        " ;!MANPAGE",
        "Reference: Pg 11",
        ";a comment",
        ";see TLink.SetSpeed",
        "Call TLink.SetSpeed first.",
        "Call TBUFFER.setspeed or TLink\x05.SetSpeed.",
        "Caf\x82 TLink.S\x82tSpeed \x81\x62\x65r",
        ".SETSPEED",
        "!NOTE not a directive",
        "!",
        "",
    };
    uint32_t pick = Next(40);
    if (pick < std::size(kLines)) return kLines[pick];
    static const char kBytes[] = {'a',    'Z',    ' ', '.', 'e',  'S',    '\x82', '\x81',
                                  '\x9a', '\x05', ';', '!', '\t', '\xff', 'T',    'L'};
    std::string text(Next(6) == 0 ? Next(300) : Next(70), ' ');
    for (char& c : text) c = kBytes[Next(sizeof kBytes)];
    return text;
  }

  std::string LineEnd() {
    switch (Next(12)) {
      case 0:
        return "\n";
      case 1:
        return "\r";
      case 2:
        return "\n\r";
      default:
        return "\r\n";
    }
  }

  uint64_t state_ = 20261223;
};

using Tree = std::map<std::string, std::string>;

struct Outcome {
  int exit_code = 0;
  std::map<std::string, std::string> copies;
  std::string console;
  std::vector<uint32_t> read_sizes;
  std::vector<uint32_t> write_sizes;
  std::map<std::string, int16_t> topics;  // the topic number of every page record
  int16_t bias = 0;
};

enum class Buffers { kAttached, kRefused };

Outcome Convert(const Tree& tree, bool whole_line_copy, Buffers buffers, bool national_dot) {
  FakeHost host;
  for (const auto& [name, contents] : tree) host.AddFile(name, contents);
  std::optional<ScopedCountry> country;
  if (national_dot) {
    country.emplace(host, std::initializer_list<std::pair<uint8_t, uint8_t>>{{0x80, '.'}});
  }
  Runtime runtime(host);
  RunState run(runtime);
  StartRun(run);  // takes the host's country, as a run does
  run.whole_line_copy = whole_line_copy;
  std::map<std::string, HeapRef> refs;
  auto add = [&run](std::string_view key, HeapRef value) {
    run.IdentTable.Add(key, value);
    EXPECT_EQ(0, run.IdentTable.TakeStatus());
  };
  for (const char* key : {"ClearLine", "TLink.SetSpeed", "TBuffer.SetSpeed", ".SETSPEED"}) {
    refs[key] = NewPageRef(runtime, std::string("p") + key);
    add(key, refs[key]);
  }
  add("SetSpeed", kNoBlock);
  add("TLink.", kNoBlock);
  add("TBuffer.", kNoBlock);
  if (buffers == Buffers::kRefused) {
    // Room for no 16384-byte buffer: every file keeps its built-in 128 bytes.
    runtime.heap().Allocate(runtime.heap().FreeBytes() - 16000);
  }
  Outcome out;
  out.exit_code = test_support::ExitCodeOf([&] {
    ConvertHelpFile(run, "COMV.TXT", 0);
    runtime.console().Flush();
  });
  for (const auto& [name, contents] : tree) {
    std::string copy = name.substr(0, name.find('.')) + ".NEW";
    if (host.HasFile(copy)) out.copies[copy] = host.FileContents(copy);
  }
  out.console = host.console();
  out.read_sizes = host.read_sizes();
  out.write_sizes = host.write_sizes();
  for (const auto& [key, ref] : refs) out.topics[key] = PageRef(runtime.heap(), ref).TopicNumber();
  out.bias = run.TopicBias;
  return out;
}

TEST(ConversionPathsTest, CopyingWholeLinesChangesNothingButTheSpeed) {
  TreeMaker maker;
  for (int tree_number = 0; tree_number < 24; ++tree_number) {
    SCOPED_TRACE("tree " + std::to_string(tree_number));
    Tree tree;
    tree["A.TXT"] = maker.Source(200 + static_cast<int>(maker.Next(800)), {});
    tree["B.TXT"] = maker.Source(200 + static_cast<int>(maker.Next(800)), {"a.txt"});
    tree["COMV.TXT"] =
        maker.Source(100 + static_cast<int>(maker.Next(300)), {"A.TXT", "b.txt", "B.TXT"});
    for (Buffers buffers : {Buffers::kAttached, Buffers::kRefused}) {
      for (bool national_dot : {false, true}) {
        SCOPED_TRACE(std::string(buffers == Buffers::kAttached ? "16384" : "128") +
                     "-byte buffers for included files" +
                     (national_dot ? ", 0x80 folding to a dot" : ""));
        Outcome loop = Convert(tree, false, buffers, national_dot);
        Outcome whole = Convert(tree, true, buffers, national_dot);
        EXPECT_EQ(loop.exit_code, whole.exit_code);
        EXPECT_EQ(loop.copies, whole.copies);
        EXPECT_EQ(loop.console, whole.console);
        EXPECT_EQ(loop.read_sizes, whole.read_sizes);
        EXPECT_EQ(loop.write_sizes, whole.write_sizes);
        EXPECT_EQ(loop.topics, whole.topics);
        EXPECT_EQ(loop.bias, whole.bias);
      }
    }
  }
}

}  // namespace
}  // namespace foliweld
