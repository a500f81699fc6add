#include "convert/topic_matcher.h"

#include "convert/help_converter.h"
#include "index/page_ref.h"
#include "text/case_fold.h"
#include "text/number_text.h"

namespace foliweld {

void QueueManPage(RunState& run, ConversionState& state, HeapRef ref) {
  PageRef record(run.runtime.heap(), ref);
  state.PendingBlock = ManPageBlock(record);
  record.SetTopicNumber(state.CurTopic);
  state.SearchName.Clear();
}

// The parts of the directive are taken as views of Line: a topic directive comes every few
// lines, and texts of 255 characters copied for each part cost more than the rest.
void MatchTopicLine(RunState& run, ConversionState& state) {
  state.SearchName.Clear();
  std::string_view line = state.Line.View();
  std::string_view rest = TrimmedView(line.substr(line.size() < 7 ? line.size() : 7));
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

static bool IsNameCharacter(uint8_t c) {
  return c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void SearchTopicText(RunState& run, ConversionState& state) {
  Text& upper = state.UpperLine;
  int p = FindText(state.SearchName, upper);
  if (p == 0) return;
  int j = p - 1;
  if (j >= 1 && upper.At(j) == 5) {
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

}  // namespace foliweld
