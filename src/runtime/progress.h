// The progress line: how far the reading of a file has come, on one console line overwritten in
// place. The caller owns the line counter (1 before the first line) and hands it in for the lines
// read, one at a time or many at once; the closing call (final set) ends the line. With the
// console's progress off (Console::SetProgressShown) the calls only advance the counter.
#pragma once

#include <cstdint>
#include <string_view>

namespace foliweld {

class Console;

// Shows counter and label when final is set, the counter is 1 or a multiple of 100; then a line
// end (final) or a lone CR; then advances the counter (65535 + 1 gives 0).
void ShowProgress(Console& console, std::string_view label, uint16_t& counter, bool final);

// ShowProgress of `lines` lines read, none of them the final call: the same bytes, in the same
// writes. For lines taken many at a time, whose counters are shown where they come.
void ShowProgressOfLines(Console& console, std::string_view label, uint16_t& counter,
                         uint32_t lines);

}  // namespace foliweld
