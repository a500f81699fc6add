// Decides which help topics document an identifier of the index, and which manual page each
// gets. A topic directive whose name is an identifier with a page record is matched at once; a
// name that the index gives more than once starts a search of the topic's lines for a qualified
// reference (Object.Name) that settles which page is meant.
#pragma once

#include <string_view>

#include "convert/conversion_state.h"
#include "index/page_ref.h"
#include "run/run_state.h"

namespace foliweld {

// The line that opens a manual page block: in a copy the first line of text of a block written,
// and in a help source the marker of an old block.
inline constexpr std::string_view kManPageMarker = ";!MANPAGE";

// For line, a topic directive: sets CurTopic and either queues a match or starts a search.
void MatchTopicLine(RunState& run, ConversionState& state, std::string_view line);
// For a line of a topic under search (state.UpperLine folded): tries the first occurrence of
// SearchName and the dotted word around it.
void SearchTopicText(RunState& run, ConversionState& state);
// Whether SearchTopicText would find search_name (a SearchName) in line, as it reads line
// folded: without the folded copy, for the lines that it only passes over.
bool SearchFindsName(std::string_view line, std::string_view search_name, bool national_dot);
// The block written after a matched topic: kLineEnd, kManPageMarker, kLineEnd, "Reference: Pg "
// and the page text, cut to kMaxLineLength characters; empty when the page text is empty. Written
// with a line end after it, it is three lines: an empty one, the marker and the reference.
Text ManPageBlock(const PageRef& ref);
// ManPageBlock, put into *block.
void PutManPageBlock(const PageRef& ref, Text* block);
// The match: queues the record's block, stamps its topic number, ends the search.
void QueueManPage(RunState& run, ConversionState& state, HeapRef ref);

}  // namespace foliweld
