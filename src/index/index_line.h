// The line format of the identifier index: an identifier name up to the first blank ("#" stands
// for a blank in it), an optional object name in parentheses, and the page text. The parser only
// splits: it validates nothing, keeps the letter case and cannot fail.
#pragma once

#include "text/bounded_string.h"

namespace foliweld {

// Splits line (used as working storage) into its three fields; all three are set on every call.
// An empty name means that the line holds no entry.
void ParseIndexLine(Text& line, Text& pageText, Name& name, Name& objectName);

}  // namespace foliweld
