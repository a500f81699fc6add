#include "convert/topic_matcher.h"

#include "convert/line_kind.h"
#include "index/page_ref.h"
#include "text/case_fold.h"
#include "text/dos_line.h"
#include "text/folded_match.h"
#include "text/number_text.h"

namespace foliweld {

Text ManPageBlock(const PageRef& ref) {
  if (ref.PageText().empty()) return Text();
  Text block(kLineEnd);
  block.Append(kManPageMarker);
  block.Append(kLineEnd);
  block.Append("Reference: Pg ");
  block.Append(ref.PageText());
  return block;
}

void QueueManPage(RunState& run, ConversionState& state, HeapRef ref) {
  PageRef record(run.runtime.heap(), ref);
  state.PendingBlock = ManPageBlock(record);
  record.SetTopicNumber(state.CurTopic);
  state.SearchName.Clear();
}

// The parts of the directive are taken as views of the line: a topic directive comes every few
// lines, and texts of kMaxLineLength characters copied for each part cost more than the rest.
void MatchTopicLine(RunState& run, ConversionState& state, std::string_view line) {
  state.SearchName.Clear();
  std::string_view rest = TrimmedView(kTopicDirective.ArgumentOf(line));
  size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return;
  int16_t number = TextToInt(rest.substr(0, blank)).value;
  state.CurTopic =
      static_cast<int16_t>(static_cast<uint16_t>(number) + static_cast<uint16_t>(run.TopicBias));
  std::string_view topic_name = TrimmedView(rest.substr(blank));

  TableValue value = kNoBlock;
  if (run.IdentTable.Find(topic_name, &value)) {
    if (value != kNoBlock) {
      QueueManPage(run, state, value);
    } else {
      state.SearchName = JoinText(".", UpperText(topic_name));
    }
    return;
  }
  size_t comma = topic_name.find(',');
  if (comma == std::string_view::npos) return;
  Text qualified(topic_name.substr(comma + 1));  // Name,Object stands for Object.Name
  qualified.Append('.');
  qualified.Append(topic_name.substr(0, comma));
  if (run.IdentTable.Find(qualified, &value) && value != kNoBlock) {
    QueueManPage(run, state, value);
  }
}

// The character that may stand between an object's name and the dot of a qualified reference in
// a topic's text: the search drops one in front of the dot of the name it found.
static constexpr uint8_t kMarkBeforeDot = 5;

static bool IsNameCharacter(uint8_t c) {
  return c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void SearchTopicText(RunState& run, ConversionState& state) {
  Text& upper = state.UpperLine;
  int p = FindText(state.SearchName, upper);
  if (p == 0) return;
  int j = p - 1;
  if (j >= 1 && upper.At(j) == kMarkBeforeDot) {
    DeleteText(upper, static_cast<int16_t>(j), 1);
    --j;
  }
  while (j > 0 && IsNameCharacter(upper.At(j))) --j;
  while (p <= upper.Length() && IsNameCharacter(upper.At(p))) ++p;
  Text candidate = SubText(upper, static_cast<int16_t>(j + 1), static_cast<int16_t>(p - j - 1));
  TableValue value = kNoBlock;
  if (run.IdentTable.Find(candidate, &value) && value != kNoBlock) {
    QueueManPage(run, state, value);
  }
}

// SearchName begins with "."; unless a national character folds to "." too (national_dot),
// only a "." of the line can begin it.
bool SearchFindsName(std::string_view line, std::string_view search_name, bool national_dot) {
  if (search_name.empty() || search_name.size() > line.size()) return false;
  size_t last = line.size() - search_name.size();
  if (search_name[0] != '.' || national_dot) {
    for (size_t at = 0; at <= last; ++at) {
      if (HoldsFoldedAt(line, at, search_name)) return true;
    }
    return false;
  }
  for (size_t at = line.find('.'); at != std::string_view::npos && at <= last;
       at = line.find('.', at + 1)) {
    if (HoldsFoldedAt(line, at, search_name)) return true;
  }
  return false;
}

}  // namespace foliweld
