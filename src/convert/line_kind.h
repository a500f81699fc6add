// What the converter makes of a help source line: its kind, told apart by its first characters,
// and whether it passes unchanged. The line loop and the copy of whole lines both ask here, so that
// a kind of line is told apart in one place only. The directives' words stand in one table, by
// which the classifier knows a directive and its handler finds the directive's argument.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert/conversion_state.h"
#include "convert/topic_matcher.h"
#include "files/line_ends.h"
#include "text/case_fold.h"
#include "text/folded_match.h"

namespace foliweld {

enum class LineKind {
  kOther,           // text, empty lines, other lines beginning with "!": searched, then copied
  kComment,         // ";": the waiting block is written in front of it; then as kOther
  kOldMarker,       // ";!MANPAGE" as a whole, in any letter case: dropped with the line after it
  kAfterOldMarker,  // the line after an old block marker, whatever it holds (told by the
                    // context, not by the line): dropped
  kBias,            // "!BIAS ": sets the topic bias; copied
  kInclude,         // "!INCLUDE ": the file it names is converted; the line is rewritten
  kTopic,           // "!TOPIC ": the waiting block is written in front of it; matched; copied
};

// A directive: a line that begins, as it reads folded, with the directive's word, the blank after
// the word included. Its argument is the text after the word.
struct Directive {
  LineKind kind;
  std::string_view word;  // in upper case, with its blank

  // Where the argument begins in a line of this directive: right after the word.
  constexpr size_t ArgumentOffset() const { return word.size(); }
  // The argument of line, a line of this directive, as line spells it.
  constexpr std::string_view ArgumentOf(std::string_view line) const {
    return line.substr(line.size() < ArgumentOffset() ? line.size() : ArgumentOffset());
  }
  // The word as line, a line of this directive, spells it.
  constexpr std::string_view WordOf(std::string_view line) const {
    return line.substr(0, ArgumentOffset());
  }
};

// The directives. Their words begin with "!" and differ in their second character, by which the
// classifier tells them apart.
inline constexpr Directive kDirectives[] = {
    {LineKind::kBias, "!BIAS "},
    {LineKind::kInclude, "!INCLUDE "},
    {LineKind::kTopic, "!TOPIC "},
};
inline constexpr const Directive& kBiasDirective = kDirectives[0];
inline constexpr const Directive& kIncludeDirective = kDirectives[1];
inline constexpr const Directive& kTopicDirective = kDirectives[2];
static_assert(kBiasDirective.kind == LineKind::kBias &&
              kIncludeDirective.kind == LineKind::kInclude &&
              kTopicDirective.kind == LineKind::kTopic);

static_assert(kBiasDirective.word[1] != kIncludeDirective.word[1] &&
              kBiasDirective.word[1] != kTopicDirective.word[1] &&
              kIncludeDirective.word[1] != kTopicDirective.word[1]);

// Whether line is kManPageMarker as a whole, in any letter case.
inline bool IsOldMarker(std::string_view line) {
  return line.size() == kManPageMarker.size() && HoldsFoldedAt(line, 0, kManPageMarker);
}
// The kind of a line whose first character folds to "!".
LineKind KindOfDirectiveLine(std::string_view line);

// The kind of line, given as read (not folded). A comment begins with ";" as the line stands; a
// directive begins with its word as the line reads folded, so with "!" or with a national
// character that folds to "!". The first character tells most lines apart, the second the
// directives.
inline LineKind KindOfLine(std::string_view line) {
  if (line.empty()) return LineKind::kOther;
  uint8_t first = static_cast<uint8_t>(line[0]);
  if (first == ';') return IsOldMarker(line) ? LineKind::kOldMarker : LineKind::kComment;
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
// written, the search under way, and whether the line to come is the one after an old block
// marker.
struct LineContext {
  bool block_waiting;
  std::string_view search_name;  // empty when no search is under way
  bool after_old_marker;
  bool national_dot;   // a national character folds to "." (see SearchFindsName)
  bool national_bang;  // a national character folds to "!"
};
inline LineContext ContextOf(const ConversionState& state, const NationalFolds& national) {
  return LineContext{!state.PendingBlock.Empty(), state.SearchName.View(), state.after_old_marker,
                     national.dot, national.bang};
}

// The marks of the lines that ClassifyLine may find changed: a line that begins with ";" or "!",
// or, while a search is under way, holds a "." (where it begins); every other line is unchanged.
// Where a national character folds to "!", or to "." during a search, the marks do not tell, nor
// do they for the line after an old block marker.
inline LineMarks MarksOf(const LineContext& context) {
  LineMarks marks;
  marks.starts[0] = ';';
  marks.starts[1] = '!';
  marks.held = '.';
  marks.has_held = !context.search_name.empty();
  marks.whole_blocks = !context.national_bang && !(marks.has_held && context.national_dot) &&
                       !context.after_old_marker;
  return marks;
}

struct LineClass {
  LineKind kind;
  // Written as read with nothing else to do: a line of the kind Other, or a comment with no block
  // waiting in front of it, in which the search under way (if any) does not find its name.
  bool unchanged;
};
inline LineClass ClassifyLine(std::string_view line, const LineContext& context) {
  if (context.after_old_marker) return LineClass{LineKind::kAfterOldMarker, false};
  LineKind kind = KindOfLine(line);
  bool plain = kind == LineKind::kOther || (kind == LineKind::kComment && !context.block_waiting);
  bool searched = plain && !context.search_name.empty() &&
                  SearchFindsName(line, context.search_name, context.national_dot);
  return LineClass{kind, plain && !searched};
}

}  // namespace foliweld
