#include "runtime/error_output.h"

#include <algorithm>
#include <cstdint>

#include "host/host.h"

namespace foliweld {

bool ErrorOutput::IsTerminal() {
  if (terminal_ < 0) terminal_ = host_.ErrorIsTerminal() ? 1 : 0;
  return terminal_ == 1;
}

// Whether a byte would act on a terminal instead of showing there: a control character other
// than the line end, or DEL.
static bool ActsOnTerminal(char c) {
  const uint8_t byte = static_cast<uint8_t>(c);
  return (byte < 32 && byte != '\n') || byte == 127;
}

void ErrorOutput::WriteLine(std::initializer_list<std::string_view> parts) {
  size_t length = 1;  // the line end
  for (std::string_view part : parts) length += part.size();
  line_.resize(length);
  char* out = line_.data();
  for (std::string_view part : parts) out = std::copy(part.begin(), part.end(), out);
  if (IsTerminal()) std::replace_if(line_.data(), out, ActsOnTerminal, '?');
  *out = '\n';
  if (host_.WriteError(line_.data(), line_.size()) != 0) lost_ = true;
}

}  // namespace foliweld
