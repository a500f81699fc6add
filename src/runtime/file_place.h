// What a line on standard error points to (Runtime::Warn, Runtime::Fatal): a file of the run and a
// line in it ("PATH:LINE:"), a file alone ("PATH:"), or the run as a whole ("foliweld:").
#pragma once

#include <cstdint>
#include <string_view>

namespace foliweld {

struct FilePlace {
  std::string_view path;  // from the start directory, or for a copy from the copies' directory;
                          // empty for the run as a whole
  bool copy = false;      // path names a copy
  uint32_t line = 0;      // 0: the file as a whole
};

}  // namespace foliweld
