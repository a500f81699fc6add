/*
 * Checks the matching of help topics to manual pages, from single calls up to whole files. The
 * tests for one directive or one line build a Matcher, set its ConversionState by hand, call
 * MatchTopicLine or SearchTopicText, and then compare the state and the topic numbers stamped on
 * the page records. FileRun puts the converter on top of the same table, so that its tests see
 * which lines reach the search and where a waiting block is written. The last tests hold
 * SearchFindsName against a plain search of the folded line and measure the block's length limit.
 * Matches leave stamps in the records, so the cases of a table do not share a Matcher.
 */
#include "convert/topic_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "convert/help_converter.h"
#include "index/page_ref.h"
#include "run/run_state.h"
#include "support/fake_host.h"
#include "support/test_support.h"
#include "text/bounded_string.h"
#include "text/case_fold.h"
#include "text/test_country.h"

namespace foliweld {
namespace {

using namespace std::string_literals;  // for lines that hold control characters

// The expected block for a page, spelt out here instead of taken from ManPageBlock. It has no line
// end after the page text, so expected file contents add one after it.
std::string Block(const std::string& page) { return "\r\n;!MANPAGE\r\nReference: Pg " + page; }

// The identifier table as the index of SetSpeed (objects TLink and TBuffer) and ClearLine
// leaves it, with a few more entries for the edges of the search.
struct Matcher {
  // The order of these three matters: runtime is built on host and run on runtime, and members are
  // constructed in the order of their declaration.
  FakeHost host;
  Runtime runtime{host};
  RunState run{runtime};
  std::map<std::string, HeapRef> refs;  // key to its page record
  ConversionState state;

  Matcher() {
    StartRun(run);
    // A key with a page record is matched at the directive itself; SetSpeed, added with kNoBlock,
    // starts a search that only its qualified entries can settle.
    Ident("ClearLine", "115");
    Add("SetSpeed", kNoBlock);
    Add("TLink.", kNoBlock);
    Add("TBuffer.", kNoBlock);
    Ident("TLink.SetSpeed", "112");
    Ident("TBuffer.SetSpeed", "240");
    Ident("Blank", "");
    // There is no TLink.Init. A search for ".INIT" can therefore succeed only by taking in the
    // rest of a longer word, as in TLink.Initialize.
    Add("Init", kNoBlock);
    Ident("TLink.Initialize", "77");
    Add("Reset", kNoBlock);
    // A key with nothing before its dot, for an occurrence at the very start of a line, where the
    // candidate is ".RESET".
    Ident(".Reset", "9");
    // Out of the search's reach although it is in the table: the underscore is no name character,
    // so the candidate taken from the line is "OBJ.SETSPEED".
    Ident("My_Obj.SetSpeed", "300");
  }
  void Add(std::string_view key, HeapRef value) {
    run.IdentTable.Add(key, value);
    // An entry that fails to go in is reported here, not only as a puzzling mismatch in a later
    // case.
    EXPECT_EQ(0, run.IdentTable.TakeStatus());
  }
  void Ident(std::string_view key, std::string_view page) {
    // The reference is kept under the key's exact spelling. Stamped reports that spelling, so
    // expected maps must use it even where the help line writes the name in other letter case.
    refs[std::string(key)] = NewPageRef(runtime, page);
    Add(key, refs[std::string(key)]);
  }
  // Every key whose record has been stamped, with its topic number.
  std::map<std::string, int16_t> Stamped() {
    std::map<std::string, int16_t> stamped;
    for (const auto& [key, ref] : refs) {
      int16_t topic = PageRef(runtime.heap(), ref).TopicNumber();
      // 0 counts as never stamped. A record matched under topic number 0 is thus left out, as with
      // number -3 and bias 3.
      if (topic != 0) stamped[key] = topic;
    }
    return stamped;
  }
};

// Differs from every cur_topic the cases compute, so a directive that returns before setting
// CurTopic can be told from one that set it.
constexpr int16_t kEarlier = 7;  // CurTopic before the directive

TEST(MatchTopicLineTest, TopicDirectives) {
  struct Case {
    std::string line;
    int16_t bias;
    int16_t cur_topic;
    std::string search_name;
    std::string block;
    std::map<std::string, int16_t> stamped;
  };
  // The sum of number and bias wraps at 16 bits: 32767 with bias 1 is 0x8000, which reads as
  // -32768. A number that is no number counts as 0, so "x" with bias 5 gives 5. The comma form
  // splits at the first comma and does not trim the parts: "SetSpeed, TBuffer" is looked up as "
  // TBuffer.SetSpeed" and "SetSpeed,TBuffer,TLink" as "TBuffer,TLink.SetSpeed", and neither is a
  // key.
  const Case cases[] = {
      {"!TOPIC 20 ClearLine", 0, 20, "", Block("115"), {{"ClearLine", 20}}},
      {"!topic 20 clearline", 0, 20, "", Block("115"), {{"ClearLine", 20}}},
      {"!TOPIC   20   ClearLine  ", 0, 20, "", Block("115"), {{"ClearLine", 20}}},
      {"!TOPIC \t20 ClearLine\t", 0, 20, "", Block("115"), {{"ClearLine", 20}}},
      {"!TOPIC 20 ClearLine", 100, 120, "", Block("115"), {{"ClearLine", 120}}},
      {"!TOPIC 32767 ClearLine", 1, -32768, "", Block("115"), {{"ClearLine", -32768}}},
      {"!TOPIC x ClearLine", 5, 5, "", Block("115"), {{"ClearLine", 5}}},
      {"!TOPIC -3 ClearLine", 3, 0, "", Block("115"), {}},  // stamped 0: still unmatched
      // Nothing after the number, or no blank before the name: nothing is looked up.
      {"!TOPIC 20", 0, kEarlier, "", "", {}},
      {"!TOPIC 20 ", 0, kEarlier, "", "", {}},
      {"!TOPIC 20\tClearLine", 0, kEarlier, "", "", {}},
      {"!TOPIC ", 0, kEarlier, "", "", {}},
      {"!TOPIC 20 ClearLine extra", 0, 20, "", "", {}},
      {"!TOPIC 20 Unknown", 0, 20, "", "", {}},
      // Ambiguous names start a search; the comma form names the qualified entry.
      {"!TOPIC 21 SetSpeed", 0, 21, ".SETSPEED", "", {}},
      {"!TOPIC 21 setSPEED", 0, 21, ".SETSPEED", "", {}},
      {"!TOPIC 22 SetSpeed,TBuffer", 0, 22, "", Block("240"), {{"TBuffer.SetSpeed", 22}}},
      {"!TOPIC 22 setspeed,tlink", 0, 22, "", Block("112"), {{"TLink.SetSpeed", 22}}},
      {"!TOPIC 22 SetSpeed, TBuffer", 0, 22, "", "", {}},
      {"!TOPIC 22 SetSpeed ,TBuffer", 0, 22, "", "", {}},
      {"!TOPIC 22 SetSpeed,TBuffer,TLink", 0, 22, "", "", {}},
      {"!TOPIC 22 ,TLink", 0, 22, "", "", {}},         // TLink. has no value: no search either
      {"!TOPIC 22 TLink.", 0, 22, ".TLINK.", "", {}},  // any key without a value
      {"!TOPIC 22 Init,TLink", 0, 22, "", "", {}},     // TLink.Init is absent
      // A page record with an empty page text is matched, but has no block.
      {"!TOPIC 23 Blank", 0, 23, "", "", {{"Blank", 23}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    Matcher m;
    m.run.TopicBias = k.bias;
    m.state.CurTopic = kEarlier;
    m.state.SearchName.Assign(".EARLIER");  // a search of the previous topic ends at any directive
    m.state.Line.Assign(k.line);
    m.state.UpperLine = UpperText(k.line);
    MatchTopicLine(m.run, m.state, m.state.Line);
    EXPECT_EQ(k.cur_topic, m.state.CurTopic);
    EXPECT_EQ(k.search_name, m.state.SearchName.View());
    EXPECT_EQ(k.block, m.state.PendingBlock.View());
    EXPECT_EQ(k.stamped, m.Stamped());
    // The directive is still to be copied to the output, so matching has to leave the line as it
    // was read.
    EXPECT_EQ(k.line, m.state.Line.View());
  }
}

TEST(SearchTopicTextTest, QualifiedReferenceAroundTheFirstOccurrence) {
  struct Case {
    const char* label;
    std::string search_name;
    std::string line;
    std::string matched;  // the key whose block is queued; empty for none
  };
  // In "Call TLink.SetSpeed first." the name is found at character 11. Going left the search stops
  // at the blank, character 5, and going right at character 20, so the candidate is the 14
  // characters from 6 on, "TLINK.SETSPEED". With two characters 5 in front of the dot, one is
  // deleted and the other stops the walk to the left, which leaves ".SETSPEED", not a key.
  const Case cases[] = {
      {"a dotted word in a sentence", ".SETSPEED", "Call TLink.SetSpeed first.", "TLink.SetSpeed"},
      {"at the end of a line", ".SETSPEED", "see TBuffer.SetSpeed", "TBuffer.SetSpeed"},
      {"a full stop is a name character", ".SETSPEED", "Then TLink.SetSpeed.", ""},
      {"a longer name after the occurrence", ".SETSPEED", "TLink.SetSpeedy", ""},
      {"the occurrence may begin a longer name", ".INIT", "TLINK.INITIALIZE it",
       "TLink.Initialize"},
      {"one character 5 in front of the dot is dropped", ".SETSPEED", "TLink\x05.SetSpeed now"s,
       "TLink.SetSpeed"},
      {"two characters 5 are not", ".SETSPEED", "TLink\x05\x05.SetSpeed now"s, ""},
      {"a character 5 elsewhere stays", ".SETSPEED", "T\x05Link.SetSpeed"s, ""},
      {"an occurrence at the start of the line is looked up with its dot", ".RESET",
       ".Reset, then more", ".Reset"},
      {"nor any other qualified name", ".SETSPEED", "(.SetSpeed)", ""},
      {"an underscore ends the name", ".SETSPEED", "My_Obj.SetSpeed", ""},
      {"a national letter ends the name", ".SETSPEED", "\x8ETLink.SetSpeed"s, "TLink.SetSpeed"},
      {"a blank ends it", ".SETSPEED", "TLink .SetSpeed", ""},
      {"digits belong to the name", ".SETSPEED", "2TLink.SetSpeed", ""},
      {"0 is a digit", ".SETSPEED", "0TLink.SetSpeed", ""},
      {"and so is 9", ".SETSPEED", "TLink.SetSpeed9", ""},
      {"the characters next to the digits end the name", ".SETSPEED",
       "/TLink.SetSpeed:", "TLink.SetSpeed"},
      {"and so do those next to the capitals", ".SETSPEED", "@TLink.SetSpeed[", "TLink.SetSpeed"},
      {"only the first occurrence is tried", ".SETSPEED", "XTLink.SetSpeed, TLink.SetSpeed", ""},
      {"the first of two references wins", ".SETSPEED", "TBuffer.SetSpeed or TLink.SetSpeed",
       "TBuffer.SetSpeed"},
      {"no occurrence", ".SETSPEED", "Sets the port speed.", ""},
      {"a doubled dot stays in the candidate", ".SETSPEED", "TLink..SetSpeed", ""},
      {"an entry without a value is no match", ".TLINK.", "see TLink. here", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Matcher m;
    m.state.CurTopic = 21;
    m.state.SearchName.Assign(k.search_name);
    m.state.Line.Assign(k.line);
    // The search reads only this folded copy; Line is set so that the check after the call can
    // show it untouched.
    m.state.UpperLine = UpperText(k.line);
    SearchTopicText(m.run, m.state);
    // Holds for the lines with a character 5 too, since the deletion is made in UpperLine alone.
    EXPECT_EQ(k.line, m.state.Line.View());
    if (k.matched.empty()) {
      // A failed candidate must leave the name in place, or the later lines of the topic would not
      // be searched.
      EXPECT_EQ(k.search_name, m.state.SearchName.View()) << "the search goes on";
      EXPECT_TRUE(m.state.PendingBlock.Empty());
      EXPECT_TRUE(m.Stamped().empty());
    } else {
      EXPECT_TRUE(m.state.SearchName.Empty()) << "a match ends the search";
      // matched has to be spelt as in the Matcher's table: refs is looked up by exact spelling,
      // and an unknown key would get a new, empty entry.
      EXPECT_EQ(Block(std::string(PageRef(m.runtime.heap(), m.refs[k.matched]).PageText())),
                m.state.PendingBlock.View());
      EXPECT_EQ((std::map<std::string, int16_t>{{k.matched, 21}}), m.Stamped());
    }
  }
}

// A country's table may fold a national character into a small letter, which the search then
// meets in the upper-cased line: "a" to "z" are name characters there too, "`" and "{" are not.
TEST(SearchTopicTextTest, SmallLettersThatTheCountryFoldsIntoAreNameCharacters) {
  struct Case {
    std::string line;
    bool matched;
  };
  // The characters sit at the edges of the range: "`" comes just before "a" and "{" just after
  // "z". In the first two lines the folded letter joins the candidate, which then is no key.
  const Case cases[] = {
      {"\x80TLink.SetSpeed", false},     // "aTLINK.SETSPEED"
      {"TLink.SetSpeed\x81", false},     // "TLINK.SETSPEEDz"
      {"\x82TLink.SetSpeed\x83", true},  // "`TLINK.SETSPEED{"
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.line));
    Matcher m;
    // Must stand before the call of UpperText, which folds by the table in force. Declared after
    // m, it is also destroyed before the host it refers to.
    ScopedCountry country(m.host, {{0x80, 'a'}, {0x81, 'z'}, {0x82, '`'}, {0x83, '{'}});
    m.state.CurTopic = 21;
    m.state.SearchName.Assign(".SETSPEED");
    m.state.Line.Assign(k.line);
    m.state.UpperLine = UpperText(k.line);
    SearchTopicText(m.run, m.state);
    // Within SearchTopicText only a match clears SearchName, so an empty name tells that one was
    // made.
    EXPECT_EQ(k.matched, m.state.SearchName.Empty());
    std::map<std::string, int16_t> stamped;
    if (k.matched) stamped["TLink.SetSpeed"] = 21;
    EXPECT_EQ(stamped, m.Stamped());
  }
}

// A whole help file converted against the table of Matcher.
struct FileRun : Matcher {
  int exit_code = -1;
  // Converts help as COMV.TXT; the tests read the result from COMV.NEW. A file that help includes
  // must be added to host before this call.
  FileRun& Convert(const std::string& help) {
    host.AddFile("COMV.TXT", help);
    exit_code = test_support::ExitCodeOf([this] {
      ConvertHelpFile(run, "COMV.TXT", 0);
      runtime.console().Flush();
    });
    return *this;
  }
};

TEST(TopicMatcherTest, ClearLineAndTheTwoSetSpeedTopics) {
  FileRun r;
  r.Convert(
      "!TOPIC 20 ClearLine\r\nClears the line.\r\n!TOPIC 21 SetSpeed\r\nSets the port speed.\r\n"
      ";see the buffer topic too\r\nCall TLink.SetSpeed first.\r\nThen TBuffer.SetSpeed.\r\n"
      "!TOPIC 22 SetSpeed,TBuffer\r\n");
  EXPECT_EQ(-1, r.exit_code);
  // A block waits from the match to the next comment or topic directive, or to the end of the
  // file. Page 112 is matched at "Call TLink.SetSpeed first." yet stands after the line that
  // follows it. The comment line comes before that match, when page 115 is already written, and so
  // has no block in front of it.
  EXPECT_EQ("!TOPIC 20 ClearLine\r\nClears the line.\r\n" + Block("115") +
                "\r\n!TOPIC 21 SetSpeed\r\nSets the port speed.\r\n;see the buffer topic too\r\n"
                "Call TLink.SetSpeed first.\r\nThen TBuffer.SetSpeed.\r\n" +
                Block("112") + "\r\n!TOPIC 22 SetSpeed,TBuffer\r\n" + Block("240") + "\r\n",
            r.host.FileContents("COMV.NEW"));
  EXPECT_EQ((std::map<std::string, int16_t>{
                {"ClearLine", 20}, {"TLink.SetSpeed", 21}, {"TBuffer.SetSpeed", 22}}),
            r.Stamped());
}

TEST(TopicMatcherTest, WhichLinesTheSearchLooksAt) {
  struct Case {
    const char* label;
    std::string help;
    std::map<std::string, int16_t> stamped;
  };
  // The topic number is fixed at the directive: after "!TOPIC 21" a bias of 100 leaves the running
  // search at 21, and only the next directive adds it, 1 + 100 = 101. "Other" is not in the table,
  // so its directive ends the old search without starting one.
  const Case cases[] = {
      {"comment lines are searched",
       "!TOPIC 21 SetSpeed\r\n;see TLink.SetSpeed\r\n",
       {{"TLink.SetSpeed", 21}}},
      {"the search ends at the next topic directive",
       "!TOPIC 21 SetSpeed\r\nNothing.\r\n!TOPIC 30 Other\r\nTLink.SetSpeed\r\n",
       {}},
      {"the search ends with the file", "!TOPIC 21 SetSpeed\r\nNothing here.", {}},
      {"the first match ends the search",
       "!TOPIC 21 SetSpeed\r\nTLink.SetSpeed\r\nTBuffer.SetSpeed\r\n",
       {{"TLink.SetSpeed", 21}}},
      {"a marker and the line it drops are not searched",
       "!TOPIC 21 SetSpeed\r\n;!MANPAGE\r\nTLink.SetSpeed\r\nTBuffer.SetSpeed\r\n",
       {{"TBuffer.SetSpeed", 21}}},
      {"a bias directive is not searched and does not end the search",
       "!TOPIC 21 SetSpeed\r\n!BIAS 0 TLink.SetSpeed\r\nTBuffer.SetSpeed\r\n",
       {{"TBuffer.SetSpeed", 21}}},
      {"the topic of an earlier search keeps its number after a bias",
       "!TOPIC 21 SetSpeed\r\n!BIAS 100\r\nTLink.SetSpeed\r\n!TOPIC 1 ClearLine\r\n",
       {{"TLink.SetSpeed", 21}, {"ClearLine", 101}}},
      {"an entry matched twice keeps the later number",
       "!TOPIC 20 ClearLine\r\n!TOPIC 25 clearline\r\n",
       {{"ClearLine", 25}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    FileRun r;
    r.Convert(k.help);
    EXPECT_EQ(-1, r.exit_code) << r.host.console();
    EXPECT_EQ(k.stamped, r.Stamped());
  }
}

TEST(TopicMatcherTest, SearchFoldsEveryCharacterOfTheLineTheDotToo) {
  FileRun r;
  // Set up before Convert because what the national table folds to "." is taken as fixed for a
  // run.
  ScopedCountry country(r.host, {{0x80, '.'}, {0x81, 'E'}});
  // The third line folds to "TLINK.SETSPEED" but holds no "." byte, so looking for that byte alone
  // would pass over it. The last line would then be matched, and TBuffer.SetSpeed stamped in place
  // of TLink.SetSpeed.
  r.Convert("!TOPIC 21 SetSpeed\r\nNo TLink here.\r\nTLink\x80S\x81tSpeed\r\nTBuffer.SetSpeed\r\n");
  EXPECT_EQ(-1, r.exit_code) << r.host.console();
  EXPECT_EQ((std::map<std::string, int16_t>{{"TLink.SetSpeed", 21}}), r.Stamped());
}

TEST(TopicMatcherTest, IncludedFileHasASearchOfItsOwn) {
  FileRun r;
  // Each line catches one leak between the files: the first would be stamped 21 if the outer
  // search ran on into this file, and the second would make the outer TBuffer.SetSpeed 30 if its
  // search outlived the file.
  r.host.AddFile("PART.TXT", "TLink.SetSpeed\r\n!TOPIC 30 SetSpeed\r\n");
  r.Convert("!TOPIC 21 SetSpeed\r\n!INCLUDE PART.TXT\r\nTBuffer.SetSpeed\r\n");
  EXPECT_EQ(-1, r.exit_code) << r.host.console();
  // The included file starts idle and leaves its own search unfinished; the including file's
  // search goes on after the directive.
  EXPECT_EQ((std::map<std::string, int16_t>{{"TBuffer.SetSpeed", 21}}), r.Stamped());
  EXPECT_EQ("TLink.SetSpeed\r\n!TOPIC 30 SetSpeed\r\n", r.host.FileContents("PART.NEW"));
  EXPECT_EQ(
      "!TOPIC 21 SetSpeed\r\n!INCLUDE PART.NEW\r\nTBuffer.SetSpeed\r\n" + Block("240") + "\r\n",
      r.host.FileContents("COMV.NEW"));
}

TEST(TopicMatcherTest, EmptyPageTextIsStampedWithoutABlock) {
  FileRun r;
  r.Convert("!TOPIC 23 Blank\r\nText.\r\n;comment\r\n");
  // The output equals the input. A block made of the fixed text alone would show up in front of
  // ";comment".
  EXPECT_EQ("!TOPIC 23 Blank\r\nText.\r\n;comment\r\n", r.host.FileContents("COMV.NEW"));
  EXPECT_EQ((std::map<std::string, int16_t>{{"Blank", 23}}), r.Stamped());
}

// SearchFindsName tells, without folding the line, whether the search would find its name in it:
// held against the search itself (the name looked for in the folded line) on generated lines of
// dots, letters of both cases, national characters that fold onto them, and the character 5,
// with the default national table and with one that folds a national character to ".".
TEST(SearchFindsNameTest, AnswersAsTheSearchOnTheFoldedLine) {
  const char kAlphabet[] = {'.',    'e',    'E', 't', 'T',    ' ',    '\x05', '\x82', '\x81',
                            '\x9a', '\x80', 'z', 'Z', '\xa4', '\xa5', '\xff', ';',    '!'};
  // Written as SearchName holds a name, with the dot first and the letters in upper case. Names
  // with several dots make a scan from dot to dot try starts that overlap.
  const std::string names[] = {".", ".E", ".ET", ".TE.E", ".\x9a", ".Z", ".E.E.E", "..", "E.T"};
  // A fixed start value gives the same lines on every run, so a failure can be repeated.
  uint64_t state = 7;
  auto next = [&state](uint32_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Takes the upper bits of the state, since the low bits of such a generator repeat after short
    // periods. The result lies in 0 to n - 1, and n must not be 0.
    return static_cast<uint32_t>(state >> 33) % n;
  };
  for (bool dot_country : {false, true}) {
    SCOPED_TRACE(dot_country ? "0x80 folds to a dot" : "the default national table");
    FakeHost host;
    // Optional because only the second round changes the table; declared outside the if so that
    // the change lasts for the whole round.
    std::optional<ScopedCountry> country;
    if (dot_country)
      country.emplace(host, std::initializer_list<std::pair<uint8_t, uint8_t>>{{0x80, '.'}});
    const bool national_dot = NationalCharacterFoldsTo('.');
    EXPECT_EQ(dot_country, national_dot);
    int found = 0;
    for (int k = 0; k < 20000; ++k) {
      // About one line in four has up to 255 characters and the others at most 11, so empty lines
      // and lines shorter than the name come up as well.
      std::string line(next(4) == 0 ? next(256) : next(12), ' ');
      for (char& c : line) c = kAlphabet[next(sizeof kAlphabet)];
      const std::string& name = names[next(std::size(names))];
      // The reference answer, found as SearchTopicText finds it: FindText counts from 1 and gives
      // 0 for no occurrence.
      bool searched = FindText(name, UpperText(line)) != 0;
      found += searched;
      ASSERT_EQ(searched, SearchFindsName(line, name, national_dot))
          << testing::PrintToString(line) << " for " << testing::PrintToString(name);
    }
    // Agreement would mean little if nearly all lines lacked the name; more than one in ten of the
    // 20000 must hold it.
    EXPECT_GT(found, 2000) << "the lines hold the names often enough";
  }
}

TEST(ManPageBlockTest, IsCutTo255Characters) {
  Matcher m;
  const std::string page(240, '7');
  PageRef long_page(m.runtime.heap(), NewPageRef(m.runtime, page));
  Text block = ManPageBlock(long_page);
  EXPECT_EQ(255, block.Length());
  // The text in front of the page takes 2 + 9 + 2 + 14 = 27 characters, which leaves 255 - 27 =
  // 228 of the 240 digits.
  EXPECT_EQ("\r\n;!MANPAGE\r\nReference: Pg " + page.substr(0, 228), std::string(block.View()));
  PageRef no_page(m.runtime.heap(), NewPageRef(m.runtime, ""));
  EXPECT_TRUE(ManPageBlock(no_page).Empty());
}

}  // namespace
}  // namespace foliweld
