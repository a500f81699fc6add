// Converts one help source file into its copy ("X.TXT" into "X.NEW" in the same directory) and,
// through the include directives it meets, every file it includes, depth first, where the
// directive stands. On the way it drops old manual page blocks, rewrites each include directive
// to name the copy of the included file, reads bias directives into the topic bias, and writes
// the manual page blocks that the topic matcher queues.
//
// Every failure ends the run: a file that cannot be opened or created, a nesting of 32 levels, a
// circular include or a copy that is in use with a fatal message, whose line on standard error
// names the include line that named the file (none for the top-level file); a failed read, write
// or close with a runtime error. Copies written so far stay as far as they were written out.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/conversion_state.h"
#include "run/run_state.h"

namespace foliweld {

inline constexpr uint16_t kMaxIncludeDepth = 32;
// The stack that a run needs for kMaxIncludeDepth levels of includes, with room to spare: a level
// takes about 2.5 KB (its conversion's state, which holds no buffer larger than a line), the rest
// of a run less than 40 KB.
inline constexpr uint32_t kConversionStack = 256 * 1024;

// Converts name (cut to 79 characters) at depth (0 for the top-level file), with everything it
// includes, and closes its files. Answers the full name of the copy it wrote.
Name ConvertHelpFile(RunState& run, std::string_view name, uint16_t depth,
                     const ConversionState* includer = nullptr);

// Ends the run with "Unable to Open " + name + "; Error=" + the number when IoStatus is set; the
// line on standard error names `place`.
void CheckOpen(Runtime& runtime, std::string_view name, const FilePlace& place = {});

// Writes PendingBlock and a line end to the copy, and empties it; nothing when it is empty.
void FlushPendingBlock(Runtime& runtime, ConversionState& state);

}  // namespace foliweld
