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

// The rules of CanBeNamedInMakeRule, one each.
static bool IsRefusedByte(unsigned char c) {
  static constexpr std::string_view kRefused = "&'\"*?;|<>:=\\%[^`";
  return c < 32 || c == 127 || kRefused.find(static_cast<char>(c)) != std::string_view::npos;
}

static bool IsArchiveMember(std::string_view path) {
  return path.ends_with(')') && path.find('(') != std::string_view::npos;
}

static bool IsSpecialTarget(std::string_view path) {
  if (path.size() < 2 || path[0] != '.') return false;
  for (char c : path.substr(1)) {
    if ((c < 'A' || c > 'Z') && c != '_') return false;
  }
  return true;
}

bool CanBeNamedInMakeRule(std::string_view path) {
  for (char c : path) {
    if (IsRefusedByte(static_cast<unsigned char>(c))) return false;
  }
  return !path.starts_with('~') && !IsArchiveMember(path) && !IsSpecialTarget(path);
}

std::string DepfileRule(const RulePaths& paths) {
  std::string rule;
  AppendPath(rule, paths.target);
  rule += ':';
  for (const std::string& dep : paths.deps) {
    rule += ' ';
    AppendPath(rule, dep);
  }
  rule += '\n';
  for (const std::string& other : paths.others) {
    AppendPath(rule, other);
    rule += ":\n";
  }
  return rule;
}

// The paths of the run's rule: `target` as given, or the top-level copy (in the copies'
// directory, where they have one of their own).
static RulePaths RulePathsOf(const Runtime& runtime, const FilesRead& files,
                             const std::optional<std::string>& target) {
  RulePaths paths;
  paths.target = target ? *target : runtime.ShownPath(files.top_copy(), true);
  const std::string_view prefix = runtime.path_prefix();
  for (const std::string& file : files.every_file()) {
    std::string path = std::string(prefix) + file;
    if (file != files.index() && file != files.top_source()) paths.others.push_back(path);
    paths.deps.push_back(std::move(path));
  }
  return paths;
}

// The first path of the rule that cannot be named in it, nullptr when none.
static const std::string* FirstUnnamable(const RulePaths& paths) {
  if (!CanBeNamedInMakeRule(paths.target)) return &paths.target;
  for (const std::string& dep : paths.deps) {
    if (!CanBeNamedInMakeRule(dep)) return &dep;
  }
  return nullptr;
}

static bool IsFileOfTheRun(System& system, const FilesRead& files, std::string_view file) {
  FileIdentity identity;
  return system.IdentityOfPath(file, &identity) == 0 && files.IsFileOfTheRun(identity);
}

// "foliweld: cannot write FILE: REASON" on standard error; answers kDepfileNotWritten.
static int Refuse(Runtime& runtime, std::string_view file, std::string_view reason) {
  runtime.errors().WriteLine({"foliweld: cannot write ", file, ": ", reason});
  return kDepfileNotWritten;
}

int WriteDepfile(RunState& run, System& system, std::string_view file,
                 const std::optional<std::string>& target) {
  Runtime& runtime = run.runtime;
  const FilesRead& files = run.files_read;
  const RulePaths paths = RulePathsOf(runtime, files, target);
  if (const std::string* path = FirstUnnamable(paths)) {
    return Refuse(runtime, file, "'" + *path + "' cannot be named in a make rule");
  }
  if (IsFileOfTheRun(system, files, file)) {
    return Refuse(runtime, file, "it is a file of the help tree");
  }
  if (const int error = system.ReplaceFile(file, DepfileRule(paths)); error != 0) {
    return Refuse(runtime, file, system.ErrorText(error));
  }
  return 0;
}

}  // namespace foliweld
