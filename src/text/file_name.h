// File names taken apart and made absolute, the DOS way. Separators are "\", ":" and NUL; the
// slash is an ordinary character here.
#pragma once

#include <string_view>

#include "text/bounded_string.h"

namespace foliweld {

class Host;

inline bool IsFileNameSeparator(char c) { return c == '\\' || c == ':' || c == '\0'; }

// The characters after the last separator, at most 64.
Text FileNamePart(std::string_view path);
// FileNamePart(path) up to its first ".", that "." excluded.
Text BaseNamePart(std::string_view path);
// The text before the last separator: "C:\" and "C:" keep theirs, "\" alone stays, any other
// "\" is dropped; empty when there is none.
Text DirectoryPart(std::string_view path);
// The absolute, upper-case form of path on the host's current drive and directory, with "."
// and ".." components resolved.
Text ExpandPath(Host& host, std::string_view path);

}  // namespace foliweld
