#include "driver/command_line.h"

#include <string>

#include "driver/program.h"
#include "runtime/error_output.h"
#include "runtime/runtime.h"

namespace foliweld {

static constexpr std::string_view kUsage =
    "Usage: foliweld [--help | --version]\n"
    "\n"
    "Adds manual page references to the help sources of the QUIKTIP help system. Started with\n"
    "no arguments in a help tree's directory, it reads the identifier index COMVIND.TXT and\n"
    "converts the help source COMV.TXT and every file it includes (!INCLUDE) into a copy with\n"
    "the extension .NEW beside it, in which each topic that documents an indexed identifier\n"
    "gains a manual page block. Then run the help compiler on COMV.NEW.\n"
    "\n"
    "Reads:  COMVIND.TXT, COMV.TXT and the help sources it includes\n"
    "Writes: NAME.NEW beside each help source NAME.TXT, nothing else\n"
    "\n"
    "Exit codes:\n"
    "  0    complete run, summary shown\n"
    "  255  a message: a file that cannot be opened, a circular or too deep include, a copy in "
    "use\n"
    "  203  out of memory: more than 8000 names in the index, the 655360-byte budget full, or\n"
    "       memory that the system refuses\n"
    "  101  disk full or file too large\n"
    "  30   a read failed\n"
    "  29   a write failed, or the console could not be written\n"
    "  6    standard output is closed\n"
    "  2    an unknown argument\n"
    "\n"
    "More: man foliweld\n";

// Writes text to standard output; answers 0, or the console's error number when it failed.
static int Tell(Host& host, std::string_view text) {
  Runtime runtime(host);
  return runtime.console().WriteAnswer(text);
}

static int Refuse(Host& host, std::string_view argument) {
  ErrorOutput(host).WriteLine(
      {"foliweld: unknown argument '", argument, "'; see 'foliweld --help'"});
  return kBadArguments;
}

static bool IsHelp(std::string_view option) { return option == "--help" || option == "-h"; }

int RunCommandLine(Host& host, std::span<const char* const> args, std::string_view version) {
  if (args.empty()) return RunProgram(host);
  std::string_view option = args[0];
  if (!IsHelp(option) && option != "--version") return Refuse(host, option);
  if (args.size() > 1) return Refuse(host, args[1]);  // an option takes nothing after it
  if (IsHelp(option)) return Tell(host, kUsage);
  std::string line = "foliweld ";
  line += version;
  line += '\n';
  return Tell(host, line);
}

}  // namespace foliweld
