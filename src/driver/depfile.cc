#include "driver/depfile.h"

#include "driver/program.h"

namespace foliweld {

// Appends path as make reads it back: a blank would end it, "#" would start a comment and "$" a
// variable.
static void AppendPath(std::string& rule, std::string_view path) {
  for (char c : path) {
    if (c == ' ' || c == '#') rule += '\\';
    if (c == '$') rule += '$';
    rule += c;
  }
}

std::string DepfileRule(std::string_view target, std::string_view prefix,
                        std::span<const std::string> deps) {
  std::string rule;
  AppendPath(rule, target);
  rule += ':';
  for (const std::string& dep : deps) {
    rule += ' ';
    AppendPath(rule, prefix);
    AppendPath(rule, dep);
  }
  rule += '\n';
  return rule;
}

int WriteDepfile(RunState& run, System& system, std::string_view file) {
  Runtime& runtime = run.runtime;
  const FilesRead& files = run.files_read;
  const std::string rule = DepfileRule(runtime.ShownPath(files.top_copy(), true),
                                       runtime.path_prefix(), files.every_file());
  const int error = system.ReplaceFile(file, rule);
  if (error == 0) return 0;
  runtime.errors().WriteLine({"foliweld: cannot write ", file, ": ", system.ErrorText(error)});
  return kDepfileNotWritten;
}

}  // namespace foliweld
