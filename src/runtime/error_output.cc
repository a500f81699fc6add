#include "runtime/error_output.h"

#include "host/host.h"

namespace foliweld {

void ErrorOutput::WriteLine(std::initializer_list<std::string_view> parts) {
  line_.clear();
  for (std::string_view part : parts) line_ += part;
  line_ += '\n';
  host_.WriteError(line_.data(), line_.size());
}

}  // namespace foliweld
