/*
 * Builds a help tree from a seed: an index of identifiers, COMV.TXT, and the sources that it
 * includes directly or through one another. GenerateTree writes the index first, because the lists
 * gathered for it supply the identifiers that the sources name. It then draws the directories, the
 * include tree and the file sizes, and writes the sources once these stand. The draws come in
 * sequence from seeded generators, so adding, dropping or reordering one changes what follows from
 * the same generator. Counts of files, lines, bytes and heap gather in one TreeStats along the
 * way.
 */
#include "tree_generator.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace foliweld::bench {

namespace {

// A small, fast generator (splitmix64) whose output is the same on every platform, unlike the
// standard distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  // The state moves on by a fixed step and the result is mixed from a copy of it, so one seed
  // gives one sequence. Unsigned arithmetic wraps by definition, which makes the overflow here the
  // same with every compiler.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 to n - 1. REQUIRES: n > 0.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Both ends are included: Between(1, 3) is 1 + Below(3), so 1, 2 or 3. high must not be less
  // than low, or Below gets an n that is not positive.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  // Takes one draw whatever the percentage; 0 is never true and 100 always is.
  bool Chance(int percent) { return Below(100) < percent; }
  // The list must not be empty, since Below needs n > 0. The result refers into the list and holds
  // only while the list stays unchanged.
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Below(static_cast<int>(items.size())))];
  }

 private:
  uint64_t state_;
};

const std::vector<std::string> kVerbs = {
    "Get",  "Set",   "Open",  "Close", "Read",  "Write", "Clear", "Init",  "Done", "Put",
    "Peek", "Flush", "Send",  "Recv",  "Check", "Find",  "Add",   "Drop",  "Load", "Store",
    "Show", "Hide",  "Move",  "Copy",  "Wait",  "Poll",  "Reset", "Start", "Stop", "Scan",
    "Dial", "Hang",  "Parse", "Build", "Count", "Test",  "Mark",  "Seek",  "Lock", "Free"};

const std::vector<std::string> kNouns = {
    "Port",   "Line",  "Buffer", "Queue",  "Char",    "Block",  "Word",   "Speed",  "Modem",
    "Status", "Error", "Timer",  "Window", "Field",   "Record", "Key",    "Name",   "Text",
    "Page",   "Byte",  "Count",  "Size",   "Mode",    "Flag",   "Parity", "Break",  "Carrier",
    "Cursor", "Frame", "Packet", "Header", "Trailer", "Event",  "Hook",   "Device", "Driver",
    "Screen", "Color", "Attr",   "Row",    "Column",  "File",   "Index",  "Table",  "Entry"};

const std::vector<std::string> kWords = {
    "the",      "a",         "of",       "to",     "and",       "is",       "in",      "when",
    "port",     "buffer",    "queue",    "line",   "character", "returns",  "sets",    "clears",
    "value",    "error",     "status",   "before", "after",     "until",    "every",   "each",
    "modem",    "carrier",   "timeout",  "ticks",  "bytes",     "received", "sent",    "call",
    "object",   "method",    "field",    "record", "window",    "screen",   "default", "options",
    "routine",  "procedure", "function", "result", "flag",      "bit",      "mask",    "handler",
    "event",    "interrupt", "vector",   "driver", "device",    "data",     "block",   "packet",
    "transfer", "protocol",  "checksum", "the",    "is",        "that",     "with",    "for",
    "this",     "not",       "can",      "be",     "may",       "must",     "will",    "only"};

const std::vector<std::string> kDirectoryWords = {
    "Comms",    "SerIO",   "ModemCmd", "uart",     "Queues",  "BufMgr",  "Screen",   "WinMgr",
    "KBD",      "Printer", "Files",    "DbEngine", "Timers",  "Strings", "Overview", "Examples",
    "Appendix", "Ports",   "IrqCtl",   "Fossil",   "Xmodem",  "Zmodem",  "Kermit",   "Ascii",
    "Dialer",   "TermEmu", "Vt100",    "AnsiSeq",  "CrcCalc", "Logging", "Tracing",  "Config",
    "Install",  "Errors",  "Status",   "Events",   "Hooks",   "Devices", "Drivers",  "MiscUtil"};

// Changes ASCII letters only and ignores the locale. The sets that keep names unique and the sort
// of the index use this form as their key.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// The same text in the letter case in which it was written, in upper case or in lower case.
std::string AnyCase(Random& random, std::string_view s, int as_is_percent) {
  if (random.Chance(as_is_percent)) return std::string(s);
  return random.Chance(50) ? Upper(s) : Lower(s);
}

// a followed by b (a literal in front of a temporary string trips a false warning of g++ 12).
std::string Join(std::string_view a, std::string_view b) {
  std::string out(a);
  out.append(b);
  return out;
}

// Rounds up to a multiple of 8 by adding 7 and clearing the low three bits: 12 becomes 16, and 16
// stays 16.
uint32_t Accounted(size_t size) { return static_cast<uint32_t>((size + 7) & ~size_t{7}); }

// The index lines "NAME PAGE" and "NAME (OBJECT) PAGE".
std::string IndexLine(const std::string& name, const std::string& page) {
  return name + " " + page;
}
std::string IndexLine(const std::string& name, const std::string& object, const std::string& page) {
  return name + " (" + object + ") " + page;
}

// One text in ten is a range such as 12-14, one in ten a pair such as 12, 57, and the rest are
// single numbers.
std::string PageText(Random& random) {
  int page = random.Between(1, 880);
  switch (random.Below(10)) {
    case 0:
      return std::to_string(page) + "-" + std::to_string(page + random.Between(1, 3));
    case 1:
      return std::to_string(page) + ", " + std::to_string(page + random.Between(10, 90));
    default:
      return std::to_string(page);
  }
}

// A qualified name of an ambiguous identifier: the object that one of its index lines gives.
struct Qualified {
  std::string object;
  std::string name;
};

// What the help sources draw their topics from.
struct Index {
  std::vector<std::string> singles;               // identifiers named once, as a topic names them
  std::vector<std::string> ambiguous;             // identifiers named on several lines
  std::vector<std::vector<Qualified>> qualified;  // per ambiguous identifier: its qualified keys
  // The entries of qualified in one flat list, so that a draw from it favours identifiers with
  // more keys.
  std::vector<Qualified> all_qualified;
  std::vector<std::string> objects;
};

// Binary mode keeps the CR LF pairs as they are. The file is closed even after a short write, and
// a failing close counts as an error too, because buffered bytes may reach the disk only then.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fclose(file) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write " + path);
}

// Makes up the identifiers, writes their index lines and keeps account of the keys and pages that
// those lines stand for. An object serves for one Write: its lists are filled on the way and moved
// out at the end.
class IndexWriter {
 public:
  IndexWriter(Random& random, TreeStats& stats) : random_(random), stats_(stats) {}

  Index Write(const std::string& path) {
    // The objects must come first, since the index lines pick from them and a pick from an empty
    // list is not allowed.
    MakeObjects();
    std::vector<std::pair<std::string, std::string>> lines;  // (sort key, line)
    std::set<std::string> taken;
    while (index_.singles.size() < kSingles) {
      // About one name in a hundred holds a '#'. The index line keeps it, while the name handed to
      // the topics gets a blank in its place: Port#Speed is listed, Port Speed is what a topic
      // says.
      std::string name = NewName(taken, random_.Chance(1));
      std::string line = SingleLine(name);
      lines.emplace_back(Upper(name), line);
      std::string topic = name;
      std::replace(topic.begin(), topic.end(), '#', ' ');
      index_.singles.push_back(topic);
    }
    while (index_.ambiguous.size() < kAmbiguous) {
      std::string name = NewName(taken, false);
      AmbiguousLines(name, lines);
    }
    // The lines of an ambiguous identifier share one sort key. A stable sort keeps them in the
    // order in which they were drawn; a plain one would leave that order to the library, and the
    // same seed could give different bytes.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::string text;
    Add(text, "; Identifier index: name, (object or unit), manual page");
    Add(text, "; '#' stands for a blank inside a name.");
    char section = 0;
    for (const auto& [key, line] : lines) {
      // A new first letter opens a section with an empty line and a heading. Names begin with a
      // capital letter, so the initial 0 matches none and the first line gets its heading too.
      if (key[0] != section) {
        section = key[0];
        Add(text, "");
        Add(text, std::string(";--- ") + section + " ---");
      }
      Add(text, line);
    }
    WriteFileBytes(path, text);
    // Has to run before the move below, which takes away the lists that it counts.
    CountKeys();
    return std::move(index_);
  }

 private:
  static constexpr size_t kSingles = 5150;
  static constexpr size_t kAmbiguous = 600;

  void Add(std::string& text, std::string_view line) {
    text.append(line);
    text.append("\r\n");
    ++stats_.index_lines;
  }

  void MakeObjects() {
    std::set<std::string> seen;
    // Repeats are dropped by their upper-case form, so the loop runs until 150 different objects
    // stand, however many draws that takes.
    while (index_.objects.size() < 150) {
      std::string object = "T" + random_.Pick(kNouns);
      if (random_.Chance(60)) object += random_.Pick(kNouns);
      if (seen.insert(Upper(object)).second) index_.objects.push_back(object);
    }
  }

  // Draws until the upper-case form is new to taken, so no two names differ in letter case alone.
  // The word lists set the room: 40 verbs by 45 nouns give 1800 short names, a second noun about
  // 81000, and two nouns around a '#' at most 2025. Asking for more than that would never end.
  std::string NewName(std::set<std::string>& taken, bool with_blank) {
    for (;;) {
      std::string name = with_blank ? random_.Pick(kNouns) + "#" + random_.Pick(kNouns)
                                    : random_.Pick(kVerbs) + random_.Pick(kNouns);
      if (!with_blank && random_.Chance(70)) name += random_.Pick(kNouns);
      if (taken.insert(Upper(name)).second) return name;
    }
  }

  std::string SingleLine(const std::string& name) {
    std::string page = PageText(random_);
    // Shares of the line forms: 25 in 100 have no object, 60 have the object in parentheses, 10
    // have the word method before it, and 5 have two blanks before the page and a second page
    // behind it.
    int form = random_.Below(100);
    if (form < 25) {
      pages_.push_back(page);
      return IndexLine(name, page);
    }
    const std::string& object = random_.Pick(index_.objects);
    UseObject(object);
    pages_.push_back(page);
    if (form < 85) return IndexLine(name, object, page);
    if (form < 95) return name + " method (" + object + ") " + page;
    std::string more = std::to_string(random_.Between(1, 880));
    // Replaces the page noted just above, so that the line still counts as one page record, now
    // with the longer text.
    pages_.back() = page + ", " + more;
    return name + " (" + object + ")  " + page + ", " + more;
  }

  // Writes two to four lines for one name. Only a line with an object new to this name adds a
  // qualified key and a page to the account; a line without an object, or one that repeats an
  // object, adds just its text.
  void AmbiguousLines(const std::string& name,
                      std::vector<std::pair<std::string, std::string>>& lines) {
    std::vector<Qualified> keys;
    std::set<std::string> used;
    int count = random_.Between(2, 4);
    for (int k = 0; k < count; ++k) {
      std::string page = PageText(random_);
      // The first line is exempt, so it always names an object. Each ambiguous identifier thus has
      // at least one qualified key, which Topic relies on when it picks one.
      if (k > 0 && random_.Chance(8)) {
        lines.emplace_back(Upper(name), IndexLine(name, page));
        continue;
      }
      std::string object = random_.Pick(index_.objects);
      // Now and then repeats the object of the latest key, which yields two index lines for the
      // same qualified name.
      if (k > 0 && random_.Chance(5)) object = keys.empty() ? object : keys.back().object;
      UseObject(object);
      lines.emplace_back(Upper(name), IndexLine(name, object, page));
      if (used.insert(Upper(object)).second) {
        keys.push_back({object, name});
        pages_.push_back(page);
      }
    }
    ambiguous_names_.push_back(name);
    index_.ambiguous.push_back(name);
    index_.all_qualified.insert(index_.all_qualified.end(), keys.begin(), keys.end());
    index_.qualified.push_back(std::move(keys));
  }

  void UseObject(const std::string& object) { used_objects_.insert(object); }

  // The keys and the heap that the loaded index takes: the 32768-byte slot array, one entry
  // block per key (length byte, characters, 4-byte value) and one page record per value (topic
  // number, length byte, characters), each rounded up to 8 bytes.
  void CountKeys() {
    // Sums the sizes after rounding each one: a name of 7 characters takes 7 + 5 = 12, so 16
    // bytes, and a page text of 3 takes 3 + 3 = 6, so 8 bytes. An object counts one byte more than
    // a name of its length, and a qualified key one more for the character between its parts.
    uint32_t heap = 8192 * 4;
    int keys = 0;
    for (const std::string& name : index_.singles) heap += Accounted(name.size() + 5), ++keys;
    for (const std::string& name : ambiguous_names_) heap += Accounted(name.size() + 5), ++keys;
    for (const std::string& object : used_objects_) heap += Accounted(object.size() + 6), ++keys;
    for (const Qualified& q : index_.all_qualified) {
      heap += Accounted(q.object.size() + 1 + q.name.size() + 5);
      ++keys;
    }
    for (const std::string& page : pages_) heap += Accounted(page.size() + 3);
    stats_.table_keys = keys;
    // Sets the figure rather than adding to it, so GenerateTree may add the include buffers only
    // after the index is written.
    stats_.heap_bytes = heap;
  }

  Random& random_;
  TreeStats& stats_;
  Index index_;
  // Only objects that an index line names count as keys; some of the 150 may never be picked.
  std::set<std::string> used_objects_;
  std::vector<std::string> ambiguous_names_;
  std::vector<std::string> pages_;
};

// One help source of the tree: where it lies, which file includes it, how big it is meant to be.
struct HelpFile {
  std::vector<std::string> components;  // directories on disk, then the file name
  int parent = -1;                      // -1: included by COMV.TXT
  int depth = 1;
  uint64_t target_bytes = 0;
  // Positions in the list of files. child_places has one entry for each, in ascending order.
  std::vector<int> children;
  std::vector<double> child_places;  // where each include stands, as a share of the file
};

struct Directory {
  std::vector<std::string> components;
  std::string prefix;  // the start of the file names kept in it
};

// Makes 7 to 9 top directories and up to three levels below them. Each top directory gets one or
// two children; on the lower levels a directory gets one child or none, with even chances.
std::vector<Directory> MakeDirectories(Random& random) {
  std::vector<Directory> directories;
  std::vector<std::string> words = kDirectoryWords;
  auto take_word = [&]() {
    size_t k = static_cast<size_t>(random.Below(static_cast<int>(words.size())));
    // The word is copied out first, because the erase below overwrites or removes its place in the
    // list.
    std::string word = words[k];
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(k));
    return word;
  };
  // Words are used once each, so no two directories share a name in any letter case.
  std::vector<size_t> parents;
  int top = random.Between(7, 9);
  for (int i = 0; i < top; ++i) {
    directories.push_back({{take_word()}, ""});
    parents.push_back(directories.size() - 1);
  }
  for (int level = 2; level <= 4; ++level) {
    std::vector<size_t> next;
    for (size_t p : parents) {
      int children = level == 2 ? random.Between(1, 2) : (random.Chance(50) ? 1 : 0);
      // The 40 words can run out in a wide tree, and take_word must not draw from an empty list.
      for (int c = 0; c < children && !words.empty(); ++c) {
        Directory d{directories[p].components, ""};
        d.components.push_back(take_word());
        directories.push_back(d);
        next.push_back(directories.size() - 1);
      }
    }
    parents = next;
  }
  for (Directory& d : directories) {
    std::string prefix;
    for (char c : Upper(d.components.back())) {
      // At most four letters or digits, so that with three digits behind it the name stays within
      // eight characters: ModemCmd gives MODE, and its file 7 is MODE007.TXT.
      if (((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) && prefix.size() < 4) prefix += c;
    }
    d.prefix = prefix;
  }
  return directories;
}

// Writes the lines of one help source into a text, CR LF after each.
class SourceWriter {
 public:
  SourceWriter(Random& random, const Index& index) : random_(random), index_(index) {}

  void Line(std::string_view line) {
    text_.append(line);
    text_.append("\r\n");
    ++lines_;
  }

  // A line of words of 20 to 100 characters (or min to max), now and then naming an identifier.
  std::string Sentence(int min_length = 20, int max_length = 100) {
    int target = random_.Between(min_length, max_length);
    std::string line;
    // Runs past the target by part of a word at most, and the cut below then holds the line to
    // max_length, even in the middle of a word. Since the listed words all begin with a letter, a
    // sentence cannot start with ';' or '!' and pass for a comment or directive.
    while (static_cast<int>(line.size()) < target) {
      std::string word;
      int kind = random_.Below(100);
      if (kind < 4) {
        word = random_.Pick(index_.singles);
      } else if (kind < 6) {
        const Qualified& q = random_.Pick(index_.all_qualified);
        word = q.object + "." + q.name;
      } else {
        word = random_.Pick(kWords);
      }
      if (!line.empty()) line += ' ';
      line += word;
    }
    if (static_cast<int>(line.size()) > max_length) line.resize(static_cast<size_t>(max_length));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 32);
    // The full stop is added only where there is room, so max_length holds for the finished line.
    if (static_cast<int>(line.size()) < max_length && random_.Chance(60)) line += '.';
    return line;
  }

  // Writes one topic: perhaps a comment and a bias, the directive, 3 to 25 body lines, and perhaps
  // a page reference. Of 100 topics about 45 name a single identifier, 12 an ambiguous one, 8 a
  // name with its object behind a comma, and 35 have a plain title.
  void Topic() {
    topic_number_ += random_.Between(1, 3);
    if (random_.Chance(15)) Line(Join(";", Sentence(20, 70)));
    if (random_.Chance(2)) Line(Join("!BIAS ", std::to_string(random_.Between(0, 90) * 100)));
    std::string directive =
        random_.Chance(95) ? "!TOPIC " : (random_.Chance(50) ? "!topic " : "!Topic ");
    directive += std::to_string(topic_number_) + " ";
    int kind = random_.Below(100);
    int body = random_.Between(3, 25);
    std::string reference;  // the Object.Name line that resolves an ambiguous topic
    // -1 matches no body line, so a topic without a reference needs no further test.
    int reference_at = -1;
    bool identifier = true;
    if (kind < 45) {
      Line(directive + random_.Pick(index_.singles));
    } else if (kind < 57) {
      // One position serves both lists: AmbiguousLines appends to ambiguous and qualified
      // together, so qualified[k] holds the keys of ambiguous[k].
      size_t k = static_cast<size_t>(random_.Below(static_cast<int>(index_.ambiguous.size())));
      Line(directive + AnyCase(random_, index_.ambiguous[k], 90));
      if (random_.Chance(85)) {
        const Qualified& q = random_.Pick(index_.qualified[k]);
        std::string object = AnyCase(random_, q.object, 80);
        std::string name = AnyCase(random_, q.name, 80);
        // The hexadecimal escape ends at the dot, which is no hex digit, so the rare form is two
        // characters: the byte 5 and a dot.
        std::string dot = random_.Chance(3) ? "\x05." : ".";
        std::string stop = random_.Chance(3) ? "." : "";
        std::string rest = Sentence(10, 60);
        rest[0] = Lower(rest.substr(0, 1))[0];
        reference = "Call " + object + dot + name + stop + " " + rest;
        reference_at = random_.Below(body);
      }
    } else if (kind < 65) {
      const Qualified& q = random_.Pick(index_.all_qualified);
      Line(directive + q.name + "," + q.object);
    } else {
      identifier = false;
      std::string title = random_.Pick(kNouns) + " " + random_.Pick(kWords);
      if (random_.Chance(50))
        title = Join("Using the ", Lower(random_.Pick(kNouns))) + " " + random_.Pick(kWords);
      Line(directive + title);
    }
    if (random_.Chance(3)) Line("!NOINDEX");
    for (int i = 0; i < body; ++i) {
      // Tested ahead of the random cases, so that an empty line or a comment cannot take the place
      // of the reference.
      if (i == reference_at) {
        Line(reference);
      } else if (random_.Chance(8)) {
        Line("");
      } else if (random_.Chance(2)) {
        Line(Join(";", Sentence(20, 60)));
      } else {
        Line(Sentence());
      }
    }
    if (random_.Chance(identifier ? 30 : 5)) {
      Line("");
      Line(random_.Chance(97) ? ";!MANPAGE" : ";!manpage");
      Line(Join("Reference: Pg ", PageText(random_)));
    }
    if (random_.Chance(50)) Line("");
  }

  // Joins the parts with backslashes and redraws the letter case of each, so the path often
  // differs in case from the one on disk, and a reader has to look it up without regard to case.
  void Include(const std::vector<std::string>& components) {
    std::string line = random_.Chance(90) ? "!INCLUDE " : "!include ";
    if (random_.Chance(5)) line += "  ";
    for (size_t i = 0; i < components.size(); ++i) {
      if (i > 0) line += '\\';
      line += AnyCase(random_, components[i], 50);
    }
    Line(line);
  }

  size_t Bytes() const { return text_.size(); }
  uint64_t Lines() const { return lines_; }
  const std::string& Text() const { return text_; }

 private:
  Random& random_;
  const Index& index_;
  std::string text_;
  uint64_t lines_ = 0;
  int topic_number_ = 0;
};

// Writes one help source: a header, topics up to the target size, and the include directives
// of its children at their places.
void WriteSource(const std::string& path, uint64_t seed, const Index& index,
                 const std::string& title, int bias, uint64_t target_bytes,
                 const std::vector<std::vector<std::string>>& includes,
                 const std::vector<double>& places, TreeStats& stats) {
  // Each source has a generator of its own, so the number of draws one file takes does not alter
  // the text of the next.
  Random random(seed);
  SourceWriter out(random, index);
  out.Line(";Help source: " + title);
  out.Line(Join(";", out.Sentence(20, 70)));
  out.Line(Join("!BIAS ", std::to_string(bias)));
  size_t next = 0;
  // The size is checked between topics, so a file runs over its target by up to one topic. With a
  // target of 0 it holds just the header and its includes.
  while (out.Bytes() < target_bytes) {
    // Only the next include is looked at, which is why places must be ascending and as long as
    // includes. In a file of 250000 bytes, place 0.5 puts the include before the first topic that
    // starts at or after byte 125000.
    while (next < includes.size() &&
           static_cast<double>(out.Bytes()) >= places[next] * static_cast<double>(target_bytes)) {
      out.Include(includes[next++]);
    }
    out.Topic();
  }
  while (next < includes.size()) out.Include(includes[next++]);
  WriteFileBytes(path, out.Text());
  stats.help_bytes += out.Bytes();
  stats.help_lines += out.Lines();
  ++stats.files;
}

}  // namespace

TreeStats GenerateTree(const std::string& root, const TreeOptions& options) {
  if (options.files < 1) throw std::runtime_error("the tree needs at least one included file");
  namespace fs = std::filesystem;
  fs::create_directories(root);
  TreeStats stats;

  Random index_random(options.seed);
  Index index = IndexWriter(index_random, stats).Write(root + "/COMVIND.TXT");
  // The table has 8192 slots, and the number of keys varies with the seed, mainly through the
  // qualified names; a seed that gives too many is refused here, after the index file is written.
  if (stats.table_keys > 7900) throw std::runtime_error("the index would overfill the table");

  // A second generator draws the layout, so a change to the draws of the index leaves directories
  // and includes as they were.
  Random shape(options.seed ^ 0x5851F42D4C957F2Dull);
  std::vector<Directory> directories = MakeDirectories(shape);
  stats.directories = static_cast<int>(directories.size());
  for (const Directory& d : directories) {
    std::string path = root;
    for (const std::string& c : d.components) path += "/" + c;
    fs::create_directories(path);
  }

  std::vector<HelpFile> files(static_cast<size_t>(options.files));
  // One file in five is included by COMV.TXT itself, 40 of 200. At least one must be, so that the
  // files after it have a parent to choose from.
  int top_level = std::max(1, options.files / 5);
  uint64_t weights = 0;
  std::vector<int> weight(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    HelpFile& f = files[i];
    char number[8];
    // The remainder keeps the number to three digits. It differs among the first 1000 files, so up
    // to that count no two share a path.
    std::snprintf(number, sizeof number, "%03d", static_cast<int>(i) % 1000);
    if (shape.Chance(8)) {
      f.components = {std::string("HELP") + number + ".TXT"};
    } else {
      const Directory& d = shape.Pick(directories);
      f.components = d.components;
      f.components.push_back(d.prefix + number + ".TXT");
    }
    if (static_cast<int>(i) >= top_level) {
      int parent;
      do {
        // Parents come from the files already placed, so includes cannot form a cycle. The files
        // at the front have depth 1, so a draw below depth 4 exists and the nesting ends at 4.
        parent = shape.Below(static_cast<int>(i));
      } while (files[static_cast<size_t>(parent)].depth >= 4);
      f.parent = parent;
      f.depth = files[static_cast<size_t>(parent)].depth + 1;
      files[static_cast<size_t>(parent)].children.push_back(static_cast<int>(i));
    }
    stats.include_depth = std::max(stats.include_depth, f.depth);
    weight[i] = shape.Between(30, 170);
    weights += static_cast<uint64_t>(weight[i]);
  }
  // Adds two blocks of 16 KB for each level of nesting: depth 4 adds 131072 bytes.
  stats.heap_bytes += static_cast<uint32_t>(stats.include_depth) * 2 * 16384;

  // COMV.TXT holds a few topics of its own; the rest of the size goes to the included files.
  constexpr uint64_t kTopLevelBytes = 4000;
  // A size below 4000 would wrap around in unsigned arithmetic; it leaves 0 for the included files
  // instead.
  uint64_t rest = options.help_bytes > kTopLevelBytes ? options.help_bytes - kTopLevelBytes : 0;
  std::vector<std::vector<std::string>> top_includes;
  std::vector<double> top_places;
  auto places_for = [&](size_t n) {
    std::vector<double> places;
    for (size_t k = 0; k < n; ++k) places.push_back(shape.Below(1000) / 1000.0);
    std::sort(places.begin(), places.end());
    return places;
  };
  for (size_t i = 0; i < files.size(); ++i) {
    // Multiplied before it is divided, as weight / weights alone would be 0 in integers. With
    // 49996000 bytes to share, a weight of 100 out of 20000 gives 249980.
    files[i].target_bytes = rest * static_cast<uint64_t>(weight[i]) / weights;
    files[i].child_places = places_for(files[i].children.size());
    if (files[i].parent < 0) top_includes.push_back(files[i].components);
  }
  top_places = places_for(top_includes.size());

  WriteSource(root + "/COMV.TXT", options.seed * 1000003, index, "the whole library", 0,
              kTopLevelBytes, top_includes, top_places, stats);
  for (size_t i = 0; i < files.size(); ++i) {
    const HelpFile& f = files[i];
    std::vector<std::vector<std::string>> includes;
    for (int c : f.children) includes.push_back(files[static_cast<size_t>(c)].components);
    std::string path = root;
    std::string title;
    for (const std::string& c : f.components) {
      path += "/" + c;
      title += (title.empty() ? "" : "\\") + c;
    }
    // Adding i + 1 gives each file a seed apart from its neighbours and from COMV.TXT: with seed
    // 1, that one has 1000003 and the first included file 1000004. The bias repeats after 30
    // files, from 0 to 29000.
    WriteSource(path, options.seed * 1000003 + i + 1, index, title, static_cast<int>(i % 30) * 1000,
                f.target_bytes, includes, f.child_places, stats);
  }
  return stats;
}

}  // namespace foliweld::bench
