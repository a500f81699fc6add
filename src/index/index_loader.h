// Loads the identifier index into the identifier table, in two passes over the file.
//
// Pass 1 registers every identifier name with a page record holding the page text of its line;
// a name that a second line gives again is ambiguous: its record is released and its entry keeps
// no value. Pass 1 also registers every object name, as the key "object name" + ".".
// Pass 2 adds, for the ambiguous identifiers only, the qualified name "object.identifier" of
// each line that gives an object, with the page text of that line.
#pragma once

#include <string_view>

#include "run/run_state.h"

namespace foliweld {

// Reads fileName twice and fills run.IdentTable and the three counters. Ends the run with
// "Unable to open " + fileName when the file cannot be opened, and with runtime error 203 when
// the table or the heap is full. REQUIRES: the table is created and empty, the counters 0.
void LoadIdentifiers(RunState& run, std::string_view fileName);

// Takes the table's status after an add of key: 10008 stops the run with runtime error 203,
// another code below 20000 is fatal ("Unable to add " + key, its line on standard error naming
// `place`, the index line), the rest are ignored.
void CheckAdd(RunState& run, std::string_view key, const FilePlace& place = {});

}  // namespace foliweld
