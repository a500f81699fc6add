/*
 * Joins the parts of a message in one kept buffer and hands the host the whole line.
 */
#include "runtime/error_output.h"

#include <algorithm>

#include "host/host.h"

namespace foliweld {

void ErrorOutput::WriteLine(std::initializer_list<std::string_view> parts) {
  size_t length = 1;  // the line end
  for (std::string_view part : parts) length += part.size();
  // Sized before the copying, since std::copy through a raw pointer cannot grow the string.
  line_.resize(length);
  char* out = line_.data();
  for (std::string_view part : parts) out = std::copy(part.begin(), part.end(), out);
  *out = '\n';
  host_.WriteError(line_.data(), line_.size());
}

}  // namespace foliweld
