// The state of one help source file's conversion. Each call of ConvertHelpFile has its own; a
// nested call (an included file) neither sees nor changes its includer's, which it reaches only
// through `includer` to refuse a circular include or a copy that is in use. The copies written so
// far are the whole tree's, one record for all the conversions of a run.
#pragma once

#include <cstdint>

#include "convert/written_copies.h"
#include "files/text_file.h"
#include "host/host.h"
#include "text/bounded_string.h"

namespace foliweld {

struct ConversionState {
  Name InName;         // full name of the help source being read
  Name OutName;        // full name of its converted copy
  Name ProgressLabel;  // "    COMV.TXT -> COMV.NEW"
  TextFile InFile;
  TextFile OutFile;
  Text Line;          // the current line as read; for an include directive, the rewritten line
  Text UpperLine;     // the upper-cased line, folded where a directive or the search needs it
  Text PendingBlock;  // manual page block waiting to be written; empty when none
  Text SearchName;    // "." + upper-cased ambiguous topic name; empty when no search is on
  int16_t CurTopic = 0;
  uint16_t LineCounter = 1;
  bool after_old_marker = false;  // the line to come is the one after an old block marker

  const ConversionState* includer = nullptr;  // the conversion under way that included this file
  WrittenCopies* written = nullptr;           // the run's copies, kept by the top-level call
  FileIdentity in_identity;
  FileIdentity out_identity;
};

}  // namespace foliweld
