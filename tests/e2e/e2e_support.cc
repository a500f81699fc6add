/*
 * Lays trees of files on disk, reads them back as maps, and runs a program in a child process
 * while collecting what it prints. A test writes a tree, runs the program in it, then compares the
 * RunResult and the tree read back. For a run, the parent prepares a pipe or pseudo-terminal for
 * standard output and a temporary file for standard error, forks, drains the output up to a
 * deadline, and reaps the child before it reads the error file. Failed setup throws in the parent;
 * the steps checked in the child end it with exit codes 120 to 125.
 */
#include "e2e_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace foliweld::e2e {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, just as an empty file does, so a caller who
// must tell them apart has to check for existence first.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

Tree ReadTree(const std::string& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      // Names are relative to the root with "/" between parts: /tmp/x/help/PART.TXT under
      // /tmp/x/help becomes "PART.TXT".
      tree[fs::relative(entry.path(), root).generic_string()] = ReadFile(entry.path().string());
    }
  }
  return tree;
}

// Names must be relative, since joining an absolute path would drop the root. Files already there
// that the tree does not name stay.
void WriteTree(const std::string& root, const Tree& tree) {
  for (const auto& [name, contents] : tree) WriteFile((fs::path(root) / name).string(), contents);
}

// The binary as another user can run it: the build directory may lie below a directory that only
// its owner may enter, so a copy is made once, in a directory open to all.
static const std::string& BinaryForAnyUser() {
  static const TempDir kDir("foliweld-e2e-binary");  // removed when the tests end
  static const std::string kCopy = [] {
    fs::permissions(kDir.path(), static_cast<fs::perms>(0755));
    std::string path = kDir.path() + "/foliweld";
    fs::copy_file(FOLIWELD_BINARY, path);
    fs::permissions(path, static_cast<fs::perms>(0755));
    return path;
  }();
  return kCopy;
}

RunResult RunFoliweld(const std::string& dir, const RunOptions& options) {
  int out[2];
  if (options.stdout_mode == Stdout::kTerminal) {
    out[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out[0] < 0 || grantpt(out[0]) != 0 || unlockpt(out[0]) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    out[1] = open(ptsname(out[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw;
    if (out[1] < 0 || tcgetattr(out[1], &raw) != 0) throw std::runtime_error("no terminal");
    cfmakeraw(&raw);
    tcsetattr(out[1], TCSANOW, &raw);
  } else if (pipe(out) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // A reader that has gone before the run is gone before the child exists: closed later, it could
  // take the child's first write.
  const bool reader_gone = options.stdout_mode == Stdout::kPipeClosedEarly;
  if (reader_gone) close(out[0]);
  char errors_path[] = "/tmp/foliweld-e2e-stderr-XXXXXX";
  int errors = mkstemp(errors_path);
  if (errors < 0) throw std::runtime_error("mkstemp failed");
  // options.program wins over the user's copy. The choice is made before the fork, so the copy and
  // its directory belong to the parent and serve later runs.
  const std::string binary = !options.program.empty() ? options.program
                             : options.uid >= 0       ? BinaryForAnyUser()
                                                      : FOLIWELD_BINARY;
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const bool slow = options.stdout_mode == Stdout::kSlowNonBlockingPipe;
  if (slow) {
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    // The flag sits on the open file description, which the child shares after fork and dup2, so
    // its writes fail with EAGAIN once the pipe is full. The read end stays blocking.
    fcntl(out[1], F_SETFL, O_NONBLOCK);
  }
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Comes first so that a relative stdout_file, or a relative program, is taken from the run's
    // directory. The child leaves through _exit, as exit would run the parent's static destructors
    // and remove the shared copy of the binary.
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (options.stdout_mode == Stdout::kClosed) {
      close(STDOUT_FILENO);
    } else if (options.stdout_mode == Stdout::kFile) {
      int file = open(options.stdout_file.c_str(), options.stdout_flags, 0644);
      if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(124);
    } else {
      dup2(out[1], STDOUT_FILENO);
    }
    switch (options.stderr_mode) {
      case Stderr::kFile:
        dup2(errors, STDERR_FILENO);
        break;
      case Stderr::kClosed:
        close(STDERR_FILENO);
        break;
      case Stderr::kFull: {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, STDERR_FILENO) < 0) _exit(125);
        break;
      }
      case Stderr::kTerminal:
        dup2(out[1], STDERR_FILENO);
        break;
    }
    for (const std::string& setting : options.environment) {
      // Cut at the first "=": "A=b=c" sets A to "b=c", "A=" sets it to an empty value, and "A"
      // unsets it.
      const size_t equals = setting.find('=');
      if (equals == std::string::npos) {
        unsetenv(setting.c_str());
      } else {
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
      }
    }
    // Must follow the dup2 calls, which still need these descriptors. It also drops the child's
    // spare ends of the pipe, so that end of file depends on standard output and error alone.
    close_range(3, ~0u, 0);
    if (options.uid >= 0) {
      const gid_t group = static_cast<gid_t>(options.uid);
      // Groups go before the user: after setuid the process no longer has the right to change
      // them.
      if (setgroups(0, nullptr) != 0 || setgid(group) != 0 ||
          setuid(static_cast<uid_t>(options.uid)) != 0) {
        _exit(122);
      }
    }
    const std::pair<int, uint64_t> limits[] = {{RLIMIT_NOFILE, options.limits.open_files},
                                               {RLIMIT_AS, options.limits.memory_bytes},
                                               {RLIMIT_FSIZE, options.limits.file_bytes},
                                               {RLIMIT_STACK, options.limits.stack_bytes}};
    for (const auto& [resource, value] : limits) {
      if (value == 0) continue;
      rlimit limit;
      getrlimit(static_cast<__rlimit_resource_t>(resource), &limit);
      limit.rlim_cur = static_cast<rlim_t>(value);
      // Reached only when stack_bytes is set too. A soft limit above the hard one makes setrlimit
      // fail, which ends the child with 123.
      if (resource == RLIMIT_STACK && options.limits.stack_hard_bytes != 0) {
        limit.rlim_max = static_cast<rlim_t>(options.limits.stack_hard_bytes);
      }
      if (setrlimit(static_cast<__rlimit_resource_t>(resource), &limit) != 0) _exit(123);
    }
    execv(binary.c_str(), argv.data());
    _exit(121);
  }
  // While the parent held this end open, the read below would not see end of file, and each run
  // would last until the deadline.
  close(out[1]);
  RunResult result;
  if (!reader_gone) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    char buffer[65536];
    size_t chunk = sizeof buffer;
    if (slow) {
      // The reader comes late, and then takes little at a time.
      poll(nullptr, 0, 300);
      chunk = 512;
    }
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // The deadline is fixed, so steady output does not extend it. A killed run keeps the output
      // so far, with exit_code -1 and signal SIGKILL.
      if (left.count() <= 0) {
        kill(child, SIGKILL);
        result.timed_out = true;
        break;
      }
      pollfd ready{out[0], POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      ssize_t n = read(out[0], buffer, chunk);
      // A pipe ends with 0; a pseudo-terminal ends with -1 and EIO once its last user has closed
      // it.
      if (n <= 0) break;
      result.console.append(buffer, static_cast<size_t>(n));
      if (slow) poll(nullptr, 0, 1);
    }
    close(out[0]);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  close(errors);
  result.errors = ReadFile(errors_path);
  unlink(errors_path);
  return result;
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path == nullptr ? "" : path;
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    // "/usr/bin::/bin" gives "/usr/bin", then an empty part that stands for the current directory,
    // then "/bin".
    const std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? "" : dirs.substr(colon + 1);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    // A directory can pass the X_OK test as well, hence the check for a regular file.
    if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
  }
  return {};
}

RunResult RunWith(const std::string& dir, std::vector<std::string> args) {
  RunOptions options;
  options.args = std::move(args);
  return RunFoliweld(dir, options);
}

}  // namespace foliweld::e2e
