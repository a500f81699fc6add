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

void MatchTopicLine(RunState& run, ConversionState& state) {
  state.SearchName.Clear();
  Text rest = TrimBlanks(SubText(state.Line, 8, 255));
  int p = FindText(" ", rest);
  if (p == 0) return;
  int16_t number = TextToInt(SubText(rest, 1, static_cast<int16_t>(p - 1))).value;
  state.CurTopic =
      static_cast<int16_t>(static_cast<uint16_t>(number) + static_cast<uint16_t>(run.TopicBias));
  Text topic_name = TrimBlanks(SubText(rest, static_cast<int16_t>(p), 255));

  TableValue value = kNoBlock;
  if (run.IdentTable.Find(topic_name, &value)) {
    if (value != kNoBlock) {
      QueueManPage(run, state, value);
    } else {
      state.SearchName = JoinText(".", UpperText(topic_name));
    }
    return;
  }
  int k = FindText(",", topic_name);
  if (k == 0) return;
  Text qualified = JoinText(SubText(topic_name, static_cast<int16_t>(k + 1), 255), ".");
  qualified = JoinText(qualified, SubText(topic_name, 1, static_cast<int16_t>(k - 1)));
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
