#include "driver/command_line.h"

#include <getopt.h>

#include <vector>

#include "runtime/error_output.h"
#include "runtime/runtime.h"

namespace foliweld {

static constexpr std::string_view kUsage =
    "Usage: foliweld [OPTION]...\n"
    "       foliweld --help | --version\n"
    "\n"
    "Adds manual page references to the help sources of the QUIKTIP help system.\n"
    "Started in a help tree's directory, it reads the identifier index COMVIND.TXT\n"
    "and converts the help source COMV.TXT and every file it includes (!INCLUDE)\n"
    "into a copy with the extension .NEW, in which each topic that documents an\n"
    "indexed identifier gains a manual page block. Then run the help compiler on\n"
    "COMV.NEW.\n"
    "\n"
    "Reads:  COMVIND.TXT, COMV.TXT and the help sources it includes\n"
    "Writes: NAME.NEW beside each help source NAME.TXT (or below DIR of -o), and\n"
    "        the depfile if asked for\n"
    "\n"
    "Options:\n"
    "  -C, --directory DIR  run in DIR, as if started there\n"
    "  -o, --output DIR     write the copies below DIR, made where it is missing,\n"
    "                       instead of beside their sources\n"
    "  -q, --quiet          show no progress lines; all other output stays\n"
    "  -s, --silent         write nothing to standard output (implies -q)\n"
    "      --unmatched      after the summary, one warning on standard error for\n"
    "                       each unmatched entry:\n"
    "                       COMVIND.TXT:LINE: warning: no topic for KEY\n"
    "      --depfile FILE   after a complete run, write to FILE a rule for make and\n"
    "                       ninja that names the top-level copy and every file read\n"
    "      --depfile-target NAME\n"
    "                       name the rule's target NAME instead of the copy's path\n"
    "      --fatal-warnings end a complete run that wrote a warning with exit code 1\n"
    "  -h, --help           show this usage\n"
    "      --version        show the version\n"
    "\n"
    "Options may be grouped (-qC DIR), their values attached (-CDIR, --output=DIR),\n"
    "and given again: -C A -C B runs in A/B, another option takes its last value.\n"
    "Paths in messages and in the depfile lead from the directory foliweld was\n"
    "started in, and so do FILE and the DIR of -o. Messages go to standard output,\n"
    "and as error lines to standard error, where the warnings go too:\n"
    "  PATH:LINE: error: Unable to Open C:\\MORE.TXT; Error=2\n"
    "  PATH:LINE: warning: line longer than 255 characters cut\n"
    "\n"
    "Exit codes:\n"
    "  0    complete run, summary shown\n"
    "  255  a message: a file that cannot be opened, a circular or too deep\n"
    "       include, a copy in use\n"
    "  203  out of memory: more than 8000 names in the index, the 655360-byte\n"
    "       budget full, or memory that the system refuses\n"
    "  202  a stack too small for the deepest includes (ulimit -s below 256 KB)\n"
    "  101  disk full or file too large\n"
    "  30   a read failed\n"
    "  29   a write failed, or the console could not be written\n"
    "  6    standard output is closed\n"
    "  2    a command line refused, a directory of -C or -o that cannot be\n"
    "       entered or made, or a standard output that is a file the run reads\n"
    "  1    complete run, but the depfile was not written (refused, or its write\n"
    "       failed), a warning came under --fatal-warnings, or standard error did\n"
    "       not take a line\n"
    "\n"
    "More: man foliweld\n";

namespace {

// The options, each by its own number: the letter of its short form, or a number above the
// letters for an option that has only a long form.
enum Option : int {
  kDirectory = 'C',
  kHelp = 'h',
  kOutput = 'o',
  kQuiet = 'q',
  kSilent = 's',
  kVersion = 256,
  kUnmatched,
  kDepfile,
  kFatalWarnings,
  kDepfileTarget,
};

constexpr char kShortOptions[] = "+:C:ho:qs";  // "+": stop at the first word that is no option

const option kLongOptions[] = {
    {"directory", required_argument, nullptr, kDirectory},
    {"help", no_argument, nullptr, kHelp},
    {"output", required_argument, nullptr, kOutput},
    {"quiet", no_argument, nullptr, kQuiet},
    {"silent", no_argument, nullptr, kSilent},
    {"version", no_argument, nullptr, kVersion},
    {"unmatched", no_argument, nullptr, kUnmatched},
    {"depfile", required_argument, nullptr, kDepfile},
    {"fatal-warnings", no_argument, nullptr, kFatalWarnings},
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
    case kSilent:
      line->run.silent = true;
      line->run.quiet = true;
      break;
    case kUnmatched:
      line->run.list_unmatched = true;
      break;
    case kFatalWarnings:
      line->run.fatal_warnings = true;
      break;
    case kDirectory:
      line->directories.emplace_back(optarg);
      break;
    case kOutput:  // an empty DIR is refused as a directory that cannot be made
      line->output = optarg;
      break;
    case kDepfile:
    case kDepfileTarget:
      if (*optarg == '\0') return Refusal("option " + Quoted(name) + " needs a value");
      (result == kDepfile ? line->run.depfile : line->run.depfile_target) = optarg;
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
  while (true) {
    int long_index = -1;
    const int reading = optind == 0 ? 1 : optind;  // a group of short options stays at its word
    const int result = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, &long_index);
    if (result == -1) break;
    if (result == '?' || result == ':') return RefusalOf(result, argv[reading]);
    const std::string name = NameOf(result, long_index);
    if (std::string refusal = Take(result, name, line); !refusal.empty()) return refusal;
  }
  if (optind < argc) return Refusal("unknown argument " + Quoted(argv[optind]));
  // The target names the depfile's rule: without a depfile it would name nothing.
  if (line->run.depfile_target && !line->run.depfile) {
    return Refusal("option '--depfile-target' needs '--depfile'");
  }
  line->run.path_prefix = PathPrefixOf(line->directories);
  if (line->output) line->run.copy_path_prefix = PathPrefixOf(*line->output);
  return {};
}

std::string PathPrefixOf(std::string_view dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  if (dir == ".") return {};
  std::string prefix(dir);
  if (prefix != "/") prefix += '/';
  return prefix;
}

std::string PathPrefixOf(std::span<const std::string> dirs) {
  std::string prefix;
  for (const std::string& dir : dirs) {
    if (dir.starts_with('/')) prefix.clear();
    prefix += PathPrefixOf(dir);
  }
  return prefix;
}

// Writes text to standard output; answers 0, or the console's error number when it failed.
static int Tell(Host& host, std::string_view text) {
  Runtime runtime(host);
  return runtime.console().WriteAnswer(text);
}

// Enters the -C directories one after another; answers 0, or kBadArguments after the line that
// names the one that cannot be entered, as its -C gave it.
static int EnterDirectories(System& system, ErrorOutput& errors,
                            const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    if (int error = system.EnterStartDirectory(dir); error != 0) {
      errors.WriteLine(
          {"foliweld: cannot change to directory '", dir, "': ", system.ErrorText(error)});
      return kBadArguments;
    }
  }
  return 0;
}

// Refuses a standard output that is one of the files the run reads first, found as the run will
// find them: the run would read its own console output, or write over the file it reads.
static int RefuseConsoleOnInput(Host& host, ErrorOutput& errors) {
  FileIdentity console;
  if (!host.ConsoleFile(&console)) return 0;
  for (const char* name : {kIndexFileName, kTopHelpFileName}) {
    FileIdentity file;
    if (host.FindIdentity(name, &file) && file == console) {
      errors.WriteLine({"foliweld: standard output is '", name, "', a file the run reads"});
      return kBadArguments;
    }
  }
  return 0;
}

int RunCommandLine(Host& host, System& system, std::span<const char* const> args,
                   std::string_view version) {
  CommandLine line;
  ErrorOutput errors(host);
  if (std::string refusal = ParseCommandLine(args, &line); !refusal.empty()) {
    errors.WriteLine({refusal});
    return kBadArguments;
  }
  if (line.help) return Tell(host, kUsage);
  if (line.version) {
    std::string answer = "foliweld ";
    answer += version;
    answer += '\n';
    return Tell(host, answer);
  }
  if (int code = EnterDirectories(system, errors, line.directories)) return code;
  if (int code = RefuseConsoleOnInput(host, errors)) return code;
  if (line.output) {
    if (int error = system.MakeCopyDirectory(*line.output); error != 0) {
      errors.WriteLine(
          {"foliweld: cannot create directory '", *line.output, "': ", system.ErrorText(error)});
      return kBadArguments;
    }
  }
  return RunProgram(host, system, line.run);
}

}  // namespace foliweld
