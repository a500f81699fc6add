#include "index/index_line.h"

namespace foliweld {

void ParseIndexLine(Text& line, Text& pageText, Name& name, Name& objectName) {
  int p = FindText(" ", line);
  AssignText(name, SubText(line, 1, static_cast<int16_t>(p - 1)));
  for (int i = 0; i < name.Length(); ++i) {
    if (name.Data()[i] == '#') name.Data()[i] = ' ';
  }
  DeleteText(line, 1, static_cast<int16_t>(p));
  line = TrimBlanks(line);

  p = FindText("(", line);
  if (p == 0) {
    objectName.Clear();
  } else {
    DeleteText(line, 1, static_cast<int16_t>(p));
    p = FindText(")", line);
    AssignText(objectName, TrimLeading(SubText(line, 1, static_cast<int16_t>(p - 1))));
    DeleteText(line, 1, static_cast<int16_t>(p));
    line = TrimLeading(line);
  }
  AssignText(pageText, line);
}

}  // namespace foliweld
