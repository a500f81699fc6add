// What the converter makes of a help source line: its kind, told apart by its first characters
// as they read folded, and whether it passes unchanged. The line loop and the copy of whole lines
// both ask here, so that a kind of line is told apart in one place only.
#pragma once

#include <string_view>

#include "convert/conversion_state.h"
#include "convert/topic_matcher.h"
#include "files/line_ends.h"
#include "text/case_fold.h"

namespace foliweld {

enum class LineKind {
  kOther,      // text, empty lines, other lines beginning with "!": searched, then copied
  kComment,    // ";": the waiting block is written in front of it; then as kOther
  kOldMarker,  // ";!MANPAGE" as a whole, in any letter case: dropped with the line after it
  kBias,       // "!BIAS ": sets the topic bias; copied
  kInclude,    // "!INCLUDE ": the file it names is converted; the line is rewritten
  kTopic,      // "!TOPIC ": the waiting block is written in front of it; matched; copied
};

// Whether line, of nine characters, is ";!MANPAGE" in any letter case.
bool IsOldMarker(std::string_view line);
// The kind of a line that begins, folded, with "!".
LineKind KindOfDirectiveLine(std::string_view line);

// The kind of line, as read (not folded). Comments begin with ";" and directives with "!" as the
// line is folded, so the first character tells most lines apart.
inline LineKind KindOfLine(std::string_view line) {
  if (line.empty()) return LineKind::kOther;
  uint8_t first = static_cast<uint8_t>(line[0]);
  if (first == ';') {
    return line.size() == 9 && IsOldMarker(line) ? LineKind::kOldMarker : LineKind::kComment;
  }
  // Only "!" itself and a national character can fold to "!".
  if (first != '!' && (!IsNationalChar(first) || UpcaseChar(first) != '!')) {
    return LineKind::kOther;
  }
  return KindOfDirectiveLine(line);
}

// Whether the national table folds a character to "." or to "!": fixed for a run.
struct NationalFolds {
  bool dot = NationalCharacterFoldsTo('.');
  bool bang = NationalCharacterFoldsTo('!');
};

// What stays the same along a run of lines that pass unchanged: whether a block waits to be
// written, and the search under way.
struct LineContext {
  bool block_waiting;
  std::string_view search_name;  // empty when no search is under way
  bool national_dot;             // a national character folds to "." (see SearchFindsName)
  bool national_bang;            // a national character folds to "!"
};
inline LineContext ContextOf(const ConversionState& state, const NationalFolds& national) {
  return LineContext{!state.PendingBlock.Empty(), state.SearchName.View(), national.dot,
                     national.bang};
}

// The marks of the lines that ClassifyLine may find changed: a line that begins with ";" or "!",
// or, while a search is under way, holds a "." (where it begins); every other line is unchanged.
// Where a national character folds to "!", or to "." during a search, the marks do not tell.
inline LineMarks MarksOf(const LineContext& context) {
  LineMarks marks;
  marks.starts[0] = ';';
  marks.starts[1] = '!';
  marks.held = '.';
  marks.has_held = !context.search_name.empty();
  marks.whole_blocks = !context.national_bang && !(marks.has_held && context.national_dot);
  return marks;
}

struct LineClass {
  LineKind kind;
  // Written as read with nothing else to do: a line of the kind Other, or a comment with no block
  // waiting in front of it, in which the search under way (if any) does not find its name.
  bool unchanged;
};
inline LineClass ClassifyLine(std::string_view line, const LineContext& context) {
  LineKind kind = KindOfLine(line);
  bool plain = kind == LineKind::kOther || (kind == LineKind::kComment && !context.block_waiting);
  bool searched = plain && !context.search_name.empty() &&
                  SearchFindsName(line, context.search_name, context.national_dot);
  return LineClass{kind, plain && !searched};
}

}  // namespace foliweld
