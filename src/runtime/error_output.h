// Standard error: lines for the user that are no part of the console's output: the refusal of a
// command line, warnings about the files of a run (Runtime::Warn), and the error line of a run
// that ends early. Each line goes out whole in one write, at once, with a Linux line end (LF), as
// other tools' messages on standard error do. On a terminal, the bytes of a line that would act
// on it (control characters other than the line end, and DEL, which a file name can hold) are
// shown as "?"; into a pipe or a file every byte goes as it is.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace foliweld {

class Host;

class ErrorOutput {
 public:
  explicit ErrorOutput(Host& host) : host_(host) {}

  // Writes the parts one after another, and a line end, in one write. A write that fails is
  // noted (lost), nothing more: standard error is where it would be reported.
  void WriteLine(std::initializer_list<std::string_view> parts);

  // Whether a line was lost: standard error did not take it (closed, full, a broken pipe).
  bool lost() const { return lost_; }

 private:
  bool IsTerminal();

  Host& host_;
  std::string line_;   // kept, so that later lines reuse its storage
  int terminal_ = -1;  // unknown until first asked
  bool lost_ = false;
};

}  // namespace foliweld
