// Converts one help source file into its copy ("X.TXT" into "X.NEW" in the same directory) and,
// through the include directives it meets, every file it includes, depth first, where the
// directive stands. On the way it drops old manual page blocks, rewrites each include directive
// to name the copy of the included file, reads bias directives into the topic bias, and writes
// the manual page blocks that the topic matcher queues.
//
// Every failure ends the run: a file that cannot be opened or created, a nesting of 32 levels, a
// circular include or a copy that is in use with a fatal message; a failed read, write or close
// with a runtime error. Copies written so far stay as far as they were written out.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/conversion_state.h"
#include "driver/program.h"
#include "index/page_ref.h"

namespace foliweld {

inline constexpr uint16_t kMaxIncludeDepth = 32;

// Converts name (cut to 79 characters) at depth (0 for the top-level file) and, at depth 0,
// prints the run summary once its files are closed.
void ConvertHelpFile(RunState& run, std::string_view name, uint16_t depth,
                     const ConversionState* includer = nullptr);

// Ends the run with "Unable to Open " + name + "; Error=" + the number when IoStatus is set.
void CheckOpen(Runtime& runtime, std::string_view name);

// The block written after a matched topic: CR LF ";!MANPAGE" CR LF "Reference: Pg " + page text,
// cut to 255 characters; empty when the page text is empty.
Text ManPageBlock(const PageRef& ref);

// Writes PendingBlock and a line end to the copy, and empties it; nothing when it is empty.
void FlushPendingBlock(Runtime& runtime, ConversionState& state);

}  // namespace foliweld
