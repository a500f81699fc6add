/*
 * Splits DOS paths at their last separator and builds absolute, upper-case names. The splitting
 * functions share one backward scan, whose position counts from 1 so that 0 can mean no separator.
 * ExpandPath joins drive, current directory and given path, then copies the result, resolving each
 * dot component once it is complete.
 */
#include "text/file_name.h"

#include "base/ascii_case.h"
#include "host/host.h"

namespace foliweld {

// Position (from 1) of the last separator in path; 0 when there is none.
static int LastSeparator(std::string_view path) {
  for (int i = static_cast<int>(path.size()); i >= 1; --i) {
    if (IsFileNameSeparator(path[i - 1])) return i;
  }
  return 0;
}

Text FileNamePart(std::string_view path) {
  return SubText(path, static_cast<int16_t>(LastSeparator(path) + 1), 64);
}

Text BaseNamePart(std::string_view path) {
  Text name = FileNamePart(path);
  int dot = FindText(".", name);
  return dot > 0 ? SubText(name, 1, static_cast<int16_t>(dot - 1)) : name;
}

Text DirectoryPart(std::string_view path) {
  int i = LastSeparator(path);
  if (i == 0) return Text();
  if (i == 1) return SubText(path, 1, 1);
  if (path[i - 1] == '\\') {
    // In "C:\HELP.TXT" i is 3 and the colon is at index 1: the root keeps its backslash, since
    // "C:" alone names the drive's current directory.
    if (path[i - 2] == ':') return SubText(path, 1, static_cast<int16_t>(i));
    return SubText(path, 1, static_cast<int16_t>(i - 1));
  }
  return SubText(path, 1, static_cast<int16_t>(i));
}

static bool EndsWith(const Text& t, std::string_view tail) {
  return t.Length() >= static_cast<int>(tail.size()) &&
         t.View().substr(t.Length() - tail.size()) == tail;
}

// At a "\" or the end of the text: drops a trailing "\." or resolves a trailing "\..".
static void ResolveDotComponent(Text& out) {
  if (EndsWith(out, "\\.")) {
    out.SetLength(out.Length() - 2);
  } else if (EndsWith(out, "\\..")) {
    out.SetLength(out.Length() - 3);
    // "C:\DOCS\.." is cut to "C:\DOCS", then to "C:". At the root "C:" is left at once, and the
    // scan, finding no backslash, would empty it.
    if (!EndsWith(out, ":")) {
      int n = out.Length();
      while (n > 0 && out.Data()[n - 1] != '\\') --n;
      out.SetLength(n > 0 ? n - 1 : 0);
    }
  }
}

Text ExpandPath(Host& host, std::string_view path) {
  char drive;
  std::string_view rest;
  if (path.size() >= 2 && path[1] == ':') {
    drive = UpcaseAscii(path[0]);
    rest = path.substr(2);
  } else {
    drive = host.CurrentDrive();
    rest = path;
  }
  Text joined;
  joined.Append(drive);
  joined.Append(':');
  if (rest.empty() || rest[0] != '\\') {
    joined.Append('\\');
    char dir[64];
    uint8_t length = 0;
    // Drives are numbered from 1: "A" (65) gives 1, "C" gives 3.
    uint8_t number = static_cast<uint8_t>(static_cast<uint8_t>(drive) - 64);
    if (host.CurrentDirectory(number, dir, &length) && length > 0) {
      joined.Append(std::string_view(dir, length > 64 ? 64 : length));
      joined.Append('\\');
    }
  }
  joined.Append(rest);

  Text out;
  for (int i = 0; i < joined.Length(); ++i) {
    char c = joined.Data()[i];
    if (c == '\0') break;
    if (c == '\\') ResolveDotComponent(out);
    out.Append(UpcaseAscii(c));  // a-z only: no national folding in names
  }
  // The last component has no backslash after it to trigger this in the loop.
  ResolveDotComponent(out);
  // A path resolved up to its root has shrunk to "C:" and gets its backslash back.
  if (EndsWith(out, ":")) out.Append('\\');
  return out;
}

}  // namespace foliweld
