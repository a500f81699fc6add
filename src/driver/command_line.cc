#include "driver/command_line.h"

#include <getopt.h>

#include <vector>

#include "runtime/error_output.h"
#include "runtime/runtime.h"

namespace foliweld {

static constexpr std::string_view kUsage =
    "Usage: foliweld [-q] [-C DIR] [--unmatched]\n"
    "                [--depfile FILE [--depfile-target NAME]]\n"
    "       foliweld --help | --version\n"
    "\n"
    "Adds manual page references to the help sources of the QUIKTIP help system. Started in a\n"
    "help tree's directory, it reads the identifier index COMVIND.TXT and converts the help\n"
    "source COMV.TXT and every file it includes (!INCLUDE) into a copy with the extension .NEW\n"
    "beside it, in which each topic that documents an indexed identifier gains a manual page\n"
    "block. Then run the help compiler on COMV.NEW.\n"
    "\n"
    "Reads:  COMVIND.TXT, COMV.TXT and the help sources it includes\n"
    "Writes: NAME.NEW beside each help source NAME.TXT, and the depfile if asked for\n"
    "\n"
    "Options:\n"
    "  -C, --directory DIR  run in DIR, as if started there (DIR is drive C: and its root)\n"
    "  -q, --quiet          show no progress lines; all other output stays\n"
    "      --unmatched      after the summary, one warning on standard error for each\n"
    "                       unmatched entry: COMVIND.TXT:LINE: warning: no topic for KEY\n"
    "      --depfile FILE   after a complete run, write to FILE the rule\n"
    "                       'COMV.NEW: COMVIND.TXT COMV.TXT ...' naming every file read, for\n"
    "                       make and ninja\n"
    "      --depfile-target NAME\n"
    "                       name the rule's target NAME instead of the copy's path\n"
    "  -h, --help           show this usage\n"
    "      --version        show the version\n"
    "\n"
    "Options may be grouped (-qC DIR) and their values attached (-CDIR, --depfile=FILE); each\n"
    "is given at most once, and there are no other arguments. Paths in warnings and in the\n"
    "depfile lead from the directory foliweld was started in, FILE too. A line of a help source\n"
    "or of the index that is cut at 255 characters is reported on standard error:\n"
    "  PATH:LINE: warning: line longer than 255 characters cut\n"
    "\n"
    "Exit codes:\n"
    "  0    complete run, summary shown\n"
    "  255  a message: a file that cannot be opened, a circular or too deep include, a copy in "
    "use\n"
    "  203  out of memory: more than 8000 names in the index, the 655360-byte budget full, or\n"
    "       memory that the system refuses\n"
    "  202  a stack too small for the deepest includes (ulimit -s below 256 KB)\n"
    "  101  disk full or file too large\n"
    "  30   a read failed\n"
    "  29   a write failed, or the console could not be written\n"
    "  6    standard output is closed\n"
    "  2    a command line refused, or a directory (-C) that cannot be entered\n"
    "  1    complete run, but the depfile was not written (refused, or its write failed)\n"
    "\n"
    "More: man foliweld\n";

namespace {

// The options, each by its own number: the letter of its short form, or a number above the
// letters for an option that has only a long form.
enum Option : int {
  kDirectory = 'C',
  kHelp = 'h',
  kQuiet = 'q',
  kVersion = 256,
  kUnmatched,
  kDepfile,
  kDepfileTarget,
};

constexpr char kShortOptions[] = "+:C:hq";  // "+": stop at the first word that is no option

const option kLongOptions[] = {
    {"directory", required_argument, nullptr, kDirectory},
    {"help", no_argument, nullptr, kHelp},
    {"quiet", no_argument, nullptr, kQuiet},
    {"version", no_argument, nullptr, kVersion},
    {"unmatched", no_argument, nullptr, kUnmatched},
    {"depfile", required_argument, nullptr, kDepfile},
    {"depfile-target", required_argument, nullptr, kDepfileTarget},
    {nullptr, 0, nullptr, 0},
};

std::string Refusal(std::string_view what) {
  std::string refusal = "foliweld: ";
  refusal += what;
  refusal += "; see 'foliweld --help'";
  return refusal;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += "'";
  return quoted;
}

// A long option as written, without the value that "=" attaches.
std::string_view LongName(std::string_view word) { return word.substr(0, word.find('=')); }

// How many long options begin with the name of `word`, a long option as written.
int LongOptionsNamed(std::string_view word) {
  const std::string_view name = LongName(word).substr(2);
  int count = 0;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (std::string_view(o->name).starts_with(name)) ++count;
  }
  return count;
}

// The line that refuses what getopt_long answered with `result` ('?' or ':'); `word` is the
// argument that it was reading: a long option, or one or more short ones.
std::string RefusalOf(int result, std::string_view word) {
  const bool long_form = word.starts_with("--");
  const std::string named =
      long_form ? std::string(LongName(word)) : std::string{'-', static_cast<char>(optopt)};
  if (result == ':') return Refusal("option " + Quoted(named) + " needs a value");
  if (!long_form) return Refusal("unknown option " + Quoted(named));
  if (optopt != 0) return Refusal("option " + Quoted(named) + " takes no value");
  if (LongOptionsNamed(word) > 1) return Refusal("option " + Quoted(named) + " is ambiguous");
  return Refusal("unknown option " + Quoted(named));
}

// The option as the user knows it: its long form when it has one and was given so.
std::string NameOf(int result, int long_index) {
  if (long_index >= 0) return std::string("--") + kLongOptions[long_index].name;
  return std::string{'-', static_cast<char>(result)};
}

// Takes an option that getopt_long recognised, with its value in optarg; answers the empty text,
// or the refusal of an empty value.
std::string Take(int result, const std::string& name, CommandLine* line) {
  switch (result) {
    case kHelp:
      line->help = true;
      break;
    case kVersion:
      line->version = true;
      break;
    case kQuiet:
      line->run.quiet = true;
      break;
    case kUnmatched:
      line->run.list_unmatched = true;
      break;
    case kDirectory:
      line->directory = optarg;
      break;
    case kDepfile:
      if (*optarg == '\0') return Refusal("option " + Quoted(name) + " needs a value");
      line->run.depfile = optarg;
      break;
    case kDepfileTarget:
      if (*optarg == '\0') return Refusal("option " + Quoted(name) + " needs a value");
      line->run.depfile_target = optarg;
      break;
    default:
      break;
  }
  return {};
}

}  // namespace

std::string ParseCommandLine(std::span<const char* const> args, CommandLine* line) {
  // getopt_long wants the program's name first and a writable array; with "+" it moves nothing.
  std::vector<char*> argv{const_cast<char*>("foliweld")};
  for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size() + 1);
  optind = 0;  // glibc's getopt starts afresh, whatever an earlier parse left
  opterr = 0;  // the refusals are the program's own lines
  std::vector<int> taken;
  while (true) {
    int long_index = -1;
    const int reading = optind == 0 ? 1 : optind;  // a group of short options stays at its word
    const int result = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, &long_index);
    if (result == -1) break;
    if (result == '?' || result == ':') return RefusalOf(result, argv[reading]);
    const std::string name = NameOf(result, long_index);
    for (int earlier : taken) {
      if (earlier == result) return Refusal("option " + Quoted(name) + " given twice");
    }
    taken.push_back(result);
    if (std::string refusal = Take(result, name, line); !refusal.empty()) return refusal;
  }
  if (optind < argc) return Refusal("unknown argument " + Quoted(argv[optind]));
  // The target names the depfile's rule: without a depfile it would name nothing.
  if (line->run.depfile_target && !line->run.depfile) {
    return Refusal("option '--depfile-target' needs '--depfile'");
  }
  if (line->directory) line->run.path_prefix = PathPrefixOf(*line->directory);
  return {};
}

std::string PathPrefixOf(std::string_view dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  if (dir == ".") return {};
  std::string prefix(dir);
  if (prefix != "/") prefix += '/';
  return prefix;
}

// Writes text to standard output; answers 0, or the console's error number when it failed.
static int Tell(Host& host, std::string_view text) {
  Runtime runtime(host);
  return runtime.console().WriteAnswer(text);
}

int RunCommandLine(Host& host, System& system, std::span<const char* const> args,
                   std::string_view version) {
  CommandLine line;
  if (std::string refusal = ParseCommandLine(args, &line); !refusal.empty()) {
    ErrorOutput(host).WriteLine({refusal});
    return kBadArguments;
  }
  if (line.help) return Tell(host, kUsage);
  if (line.version) {
    std::string answer = "foliweld ";
    answer += version;
    answer += '\n';
    return Tell(host, answer);
  }
  if (line.directory) {
    if (int error = system.EnterStartDirectory(*line.directory); error != 0) {
      ErrorOutput(host).WriteLine({"foliweld: cannot change to directory '", *line.directory,
                                   "': ", system.ErrorText(error)});
      return kBadArguments;
    }
  }
  return RunProgram(host, system, line.run);
}

}  // namespace foliweld
