// A whole run on a help tree made from the input, on the in-memory host, with at most one fault
// that the input chooses (a refused heap request, a failed read, write, close or console write).
//
// Input: one byte choosing the fault, one byte choosing when it strikes, then the files separated
// by the byte 0x1E: the index, COMV.TXT, A.TXT, SUB\B.TXT and SUB\C.TXT (a missing part is a
// missing file). Every run must end with an exit code its fault allows and the console's last
// words that belong to it, leave the help sources as they were, and leave every copy made of CR
// LF lines, complete when the run completed. Held against the same tree run without the fault, a
// run must come out the same when the fault did not strike or only took a text buffer, and must
// otherwise have stopped with each copy and the console as far as the clean run had them.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "driver/program.h"
#include "fuzz_check.h"
#include "support/fake_host.h"
#include "support/fake_system.h"
#include "text/case_fold.h"

namespace {

constexpr const char* kNames[] = {"COMVIND.TXT", "COMV.TXT", "A.TXT", "SUB\\B.TXT", "SUB\\C.TXT"};

struct Run {
  int code = -1;
  bool fault_struck = false;
  std::string console;
  std::map<std::string, std::string> files;  // the sources and every file created
  std::map<std::string, int> created;
  bool all_closed = false;
};

// Runs the tree with `fault` (none: nullptr) struck the k-th time its operation is made.
Run RunTree(const std::vector<std::string_view>& parts, const foliweld::FaultKind* fault,
            uint64_t k) {
  foliweld::FakeHost host;
  for (size_t i = 0; i < parts.size(); ++i) host.AddFile(kNames[i], parts[i]);
  if (fault != nullptr) host.Inject(*fault, k);
  Run run;
  try {
    foliweld::FakeSystem system;
    run.code = foliweld::RunProgram(host, system);
  } catch (const foliweld::ExitCalled& exit) {
    run.code = exit.code;
  }
  run.fault_struck = fault != nullptr && host.Count(fault->operation) >= k;
  run.console = host.console();
  for (size_t i = 0; i < parts.size(); ++i) run.files[kNames[i]] = host.FileContents(kNames[i]);
  for (const foliweld::HostEvent& event : host.events()) {
    if (event.kind == foliweld::HostEvent::kCreate && event.result == 0) ++run.created[event.file];
  }
  for (const auto& [name, times] : run.created) run.files[name] = host.FileContents(name);
  run.all_closed = host.open_files() == 0;
  return run;
}

// How many lines could be include directives, folded as the converter folds them. A tree whose
// files each include the next many times is converted that many times over; the inputs are kept
// to trees that convert promptly.
size_t IncludeLines(std::string_view text) {
  static constexpr std::string_view kWord = "!INCLUDE ";
  size_t count = 0;
  for (size_t i = 0; i + kWord.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < kWord.size() && foliweld::UpcaseChar(static_cast<uint8_t>(text[i + j])) ==
                                   static_cast<uint8_t>(kWord[j])) {
      ++j;
    }
    count += j == kWord.size();
  }
  return count;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The last words of a run that ended with a fatal message: one of the program's messages, on the
// console's last line.
bool EndsWithFatalMessage(std::string_view console) {
  size_t last = std::string_view::npos;
  for (std::string_view start :
       {"Unable to open ", "Unable to Open ", "Unable to add ",
        "Includes nested too deeply: ", "Circular include of ", "Unable to convert "}) {
    size_t at = console.rfind(start);
    if (at != std::string_view::npos && (last == std::string_view::npos || at > last)) last = at;
  }
  return last != std::string_view::npos && console.find("\r\n", last) == console.size() - 2;
}

bool EndsWithReport(std::string_view console, int code) {
  size_t at = console.rfind("Runtime error ");
  if (at == std::string_view::npos || console.size() - at != 33) return false;
  std::string number = std::to_string(code);
  number.insert(0, 3 - number.size(), '0');
  return console.substr(at + 14, 3) == number && EndsWith(console, ".\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte chooses no fault (0) or the fault of kFaultKinds before it.
  constexpr size_t kChoices = std::size(foliweld::kFaultKinds) + 1;
  const size_t choice = data[0] % kChoices;
  const foliweld::FaultKind* fault = choice == 0 ? nullptr : &foliweld::kFaultKinds[choice - 1];
  uint64_t k = data[1] + 1u;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

  std::vector<std::string_view> parts;
  for (size_t at = 0; parts.size() < 5;) {
    size_t end = rest.find('\x1e', at);
    parts.push_back(rest.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  if (IncludeLines(rest) > 12) return -1;

  Run run = RunTree(parts, fault, k);
  int code = run.code;
  FUZZ_CHECK(code == 0 || code == 255 || (run.fault_struck && code == fault->exit_code));
  std::string_view console = run.console;
  if (code == 0) {
    FUZZ_CHECK(EndsWith(console, "\r\nNow run TIPBUILD COMV.NEW\r\n"));
    FUZZ_CHECK(run.all_closed);
  } else if (code == 255) {
    FUZZ_CHECK(EndsWithFatalMessage(console));
  } else {
    FUZZ_CHECK(EndsWithReport(console, code));
  }
  // The summary comes once, last; only a failed console write can cut the run short after it.
  size_t summary = console.find("\r\nSummary:\r\n");
  FUZZ_CHECK(summary == console.rfind("\r\nSummary:\r\n"));
  const bool console_fault = fault != nullptr && fault->operation == foliweld::HostEvent::kConsole;
  if (code != 0 && !console_fault) FUZZ_CHECK(summary == std::string_view::npos);

  for (size_t i = 0; i < parts.size(); ++i) FUZZ_CHECK(run.files[kNames[i]] == parts[i]);
  for (const auto& [name, times] : run.created) {
    for (const char* source : kNames) FUZZ_CHECK(name != std::string("C:\\") + source);
    const std::string& copy = run.files[name];
    FUZZ_CHECK(copy.find('\x1a') == std::string::npos);
    for (size_t at = copy.find('\r'); at != std::string::npos; at = copy.find('\r', at + 1)) {
      FUZZ_CHECK(at + 1 < copy.size() ? copy[at + 1] == '\n' : code != 0);
    }
    if (code == 0) FUZZ_CHECK(copy.empty() || EndsWith(copy, "\r\n"));
  }

  if (fault == nullptr) return 0;
  // Against the same tree without the fault: a fault that did not strike, or a text buffer
  // refused, changes nothing; any other stops the run where the clean run was at that point, with
  // each copy written as far as the clean run had written it.
  Run clean = RunTree(parts, nullptr, 0);
  if (!run.fault_struck || code == 0) {
    FUZZ_CHECK(code == clean.code);
    FUZZ_CHECK(run.console == clean.console);
    FUZZ_CHECK(run.files == clean.files);
    return 0;
  }
  for (const auto& [name, times] : run.created) {
    FUZZ_CHECK(clean.created.count(name) == 1);
    if (clean.created[name] == 1) FUZZ_CHECK(clean.files[name].rfind(run.files[name], 0) == 0);
  }
  size_t words = console.rfind("Runtime error ");
  std::string_view shown = console.substr(0, words);
  while (!shown.empty() && shown.back() == '\r') shown.remove_suffix(1);
  FUZZ_CHECK(clean.console.rfind(shown, 0) == 0);
  return 0;
}
