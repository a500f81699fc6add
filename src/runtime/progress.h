// The progress line: how far the reading of a file has come, on one console line overwritten in
// place. The caller owns the line counter (1 before the first line) and hands it in once per
// line read; the closing call (final set) ends the line. With the console's progress off
// (Console::SetProgressShown) the calls only advance the counter.
#pragma once

#include <cstdint>
#include <string_view>

namespace foliweld {

class Console;

// Shows counter and label when final is set, the counter is 1 or a multiple of 100; then a line
// end (final) or a lone CR; then advances the counter (65535 + 1 gives 0).
void ShowProgress(Console& console, std::string_view label, uint16_t& counter, bool final);

// How many lines from counter on ShowProgress passes over without showing the counter (0 when
// it shows it at once).
uint32_t LinesBeforeCounterShows(uint16_t counter);

// ShowProgress of `lines` lines that show no counter: a lone CR each, and the counter advanced.
// REQUIRES: lines <= LinesBeforeCounterShows(counter).
void PassOverLines(Console& console, uint16_t& counter, uint32_t lines);

}  // namespace foliweld
