// Runs one command and tells what it cost: timed COMMAND [ARG...] runs COMMAND with its standard
// output sent to /dev/null and writes one line to standard output, the wall time, the user time
// and the system time of the command in seconds ("0.061834 0.038112 0.022904"), the processor
// times as the system accounts them to the process and every process it waited for. Exits with
// the command's exit code, or 125 when it could not be run or ended by a signal.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: timed COMMAND [ARG...]\n");
    return 125;
  }
  const double start = Now();
  const pid_t child = fork();
  if (child < 0) return 125;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(125);
    execvp(argv[1], argv + 1);
    _exit(125);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 125;
  const double wall = Now() - start;
  std::printf("%.6f %.6f %.6f\n", wall, Seconds(usage.ru_utime), Seconds(usage.ru_stime));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
