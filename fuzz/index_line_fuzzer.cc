// Index lines of any bytes: the parser must split every one of them, and what it gives back must
// be the fields of the line: an identifier name taken from the line's start, an object name and a
// page text that stand in the line, cut to their capacities and cleaned as the format says. A line
// built again from the three fields must split into the same three fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "index/index_line.h"

using foliweld::Name;
using foliweld::Text;

namespace {

bool IsBlank(char c) { return static_cast<uint8_t>(c) <= 32; }

struct Fields {
  Text page;
  Name name;
  Name object;
};

Fields Parse(std::string_view line) {
  Text work(line);
  Fields f;
  foliweld::ParseIndexLine(work, f.page, f.name, f.object);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  Fields f = Parse(line);
  std::string_view name = f.name.View(), object = f.object.View(), page = f.page.View();

  // The identifier name: the line up to its first blank, "#" read as a blank, at most 79.
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank == 0) {
    FUZZ_CHECK(name.empty());
  } else {
    std::string expected(line.substr(0, blank < 79 ? blank : 79));
    for (char& c : expected) c = c == '#' ? ' ' : c;
    FUZZ_CHECK(name == expected);
  }

  // The object name and the page text are pieces of the line, cleaned at their ends.
  FUZZ_CHECK(line.find(object) != std::string_view::npos);
  FUZZ_CHECK(line.find(page) != std::string_view::npos);
  FUZZ_CHECK(object.find(')') == std::string_view::npos);
  FUZZ_CHECK(object.empty() || !IsBlank(object.front()));
  FUZZ_CHECK(page.empty() || (!IsBlank(page.front()) && !IsBlank(page.back())));
  FUZZ_CHECK(object.size() <= 79 && page.size() <= 255);

  // Built again as name, blank, "(", object, ")", blank, page text, the line gives the same.
  std::string again(name);
  for (char& c : again) c = c == ' ' ? '#' : c;
  again += " (" + std::string(object) + ") " + std::string(page);
  if (again.size() <= 255) {
    Fields g = Parse(again);
    FUZZ_CHECK(g.name.View() == name);
    FUZZ_CHECK(g.object.View() == object);
    FUZZ_CHECK(g.page.View() == page);
  }
  return 0;
}
