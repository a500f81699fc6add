#include "index/index_line.h"

namespace foliweld {

// The fields are cut out of the line as views and stored once, which gives what the steps of the
// format give (delete the name and its blank, trim, delete up to the "(", cut out the object up
// to the ")", delete it, trim the start) without moving the rest of the line at each step.
void ParseIndexLine(Text& line, Text& pageText, Name& name, Name& objectName) {
  std::string_view rest = line.View();
  size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) {
    name.Clear();
  } else {
    AssignText(name, rest.substr(0, blank));
    for (int i = 0; i < name.Length(); ++i) {
      if (name.Data()[i] == '#') name.Data()[i] = ' ';
    }
    rest.remove_prefix(blank + 1);
  }
  rest = TrimmedView(rest);

  size_t open = rest.find('(');
  if (open == std::string_view::npos) {
    objectName.Clear();
  } else {
    rest.remove_prefix(open + 1);
    size_t close = rest.find(')');
    if (close == std::string_view::npos) {
      objectName.Clear();
    } else {
      AssignText(objectName, LeadingTrimmedView(rest.substr(0, close)));
      rest.remove_prefix(close + 1);
    }
    rest = LeadingTrimmedView(rest);
  }
  AssignText(pageText, rest);
}

}  // namespace foliweld
