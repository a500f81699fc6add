// Standard error: lines for the user that are no part of the console's output: the refusal of a
// command line, and warnings about the files of a run (Runtime::Warn). Each line goes out whole in
// one write, at once, with a Linux line end (LF), as other tools' messages on standard error do.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace foliweld {

class Host;

class ErrorOutput {
 public:
  explicit ErrorOutput(Host& host) : host_(host) {}

  // Writes the parts one after another, and a line end, in one write. A failed write is
  // ignored: standard error is where it would be reported.
  void WriteLine(std::initializer_list<std::string_view> parts);

 private:
  Host& host_;
  std::string line_;  // kept, so that later lines reuse its storage
};

}  // namespace foliweld
