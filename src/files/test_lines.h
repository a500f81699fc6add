// Test support for line reading: the lines of a text found one byte at a time, and generated
// texts that put every rule of line reading to work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/dos_line.h"

namespace foliweld {

// The lines of contents, found one byte at a time: a UTF-8 byte order mark at the very start is
// passed over, a line ends at a CR (a LF right after it belongs to the line end) or at a LF, keeps
// at most kMaxLineLength characters, and a Ctrl-Z ends the text.
inline std::vector<std::string> ReferenceLines(const std::string& contents) {
  std::vector<std::string> lines;
  size_t i = contents.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  auto at_line_end = [&contents](size_t k) { return contents[k] == '\r' || contents[k] == '\n'; };
  while (i < contents.size() && contents[i] != '\x1a') {
    std::string line;
    while (i < contents.size() && !at_line_end(i) && contents[i] != '\x1a') {
      if (line.size() < kMaxLineLength) line += contents[i];
      ++i;
    }
    if (i < contents.size() && at_line_end(i)) {
      ++i;
      if (contents[i - 1] == '\r' && i < contents.size() && contents[i] == '\n') ++i;
    }
    lines.push_back(line);
  }
  return lines;
}

// Generated files: lines of every length up to past the cut, of bytes next to CR and LF in value,
// some starting with ";" or "!", ending in CR LF, a lone CR, a lone LF, LF CR or nothing, and a
// Ctrl-Z now and then.
// The generator is fixed, so the files are the same every run.
class GeneratedFiles {
 public:
  uint32_t Next(uint32_t n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33) % n;
  }

  std::string File() {
    static const char kBytes[] = {
        'a',    'Z',  ' ',  '.',    '\x0c', '\x0e', '\x8d', '\x0d' ^ '\x80',
        '\xff', '\0', '\n', '\x19', '\x1b', ';',    '!'};
    std::string contents;
    int lines = 1 + static_cast<int>(Next(120));
    for (int k = 0; k < lines; ++k) {
      uint32_t length = Next(4) == 0 ? Next(300) : Next(40);
      for (uint32_t c = 0; c < length; ++c) contents += kBytes[Next(sizeof kBytes)];
      switch (Next(10)) {
        case 0:
          contents += '\r';
          break;
        case 1:
          break;  // no line end: the line runs on into the next one
        case 2:
        case 3:
          contents += '\n';
          break;
        case 4:
          contents += "\n\r";
          break;
        default:
          contents += "\r\n";
      }
    }
    if (Next(6) == 0) contents.insert(Next(static_cast<uint32_t>(contents.size()) + 1), 1, '\x1a');
    return contents;
  }

 private:
  uint64_t state_ = 12345;
};

}  // namespace foliweld
