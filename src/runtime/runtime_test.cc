// The two early ends of a run, in a real process on the real host: the exit code the parent
// sees and the exact bytes that reach standard output.
#include "runtime/runtime.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/linux/linux_host.h"

namespace foliweld {
namespace {

// Exit code of a child that came back from a body that should not return.
constexpr int kReturned = 250;

struct ChildResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  std::string output;
};

// Forks a child whose standard output is a pipe read by the parent, and runs body there.
ChildResult RunChild(void (*body)()) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe";
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork";
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    if (dup2(fds[1], STDOUT_FILENO) < 0) _exit(kReturned + 1);
    close(fds[1]);
    try {
      body();
    } catch (...) {
    }
    _exit(kReturned);
  }
  close(fds[1]);
  char chunk[256];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) result.output.append(chunk, n);
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

TEST(RuntimeProcessTest, FatalAndRuntimeErrorStop) {
  struct Case {
    const char* label;
    void (*body)();
    int exit_code;
    const char* output;
  };
  const Case cases[] = {
      {"fatal message",
       [] {
         LinuxHost host;
         Runtime runtime(host);
         runtime.Fatal("Unable to open COMVIND.TXT");
       },
       255, "Unable to open COMVIND.TXT\r\n"},
      {"fatal message after a progress line",
       [] {
         LinuxHost host;
         Runtime runtime(host);
         runtime.console().WriteText("         1   COMVIND.TXT");
         runtime.console().WriteCr();
         runtime.console().WriteCr();
         runtime.Fatal("Unable to add TLink.");
       },
       255, "         1   COMVIND.TXT\r\rUnable to add TLink.\r\n"},
      {"out of memory",
       [] {
         LinuxHost host;
         Runtime runtime(host);
         runtime.RuntimeErrorStop(203, {0x0002, 0x0001});
       },
       203, "Runtime error 203 at 0002:0001.\r\n"},
      {"small number and hexadecimal location",
       [] {
         LinuxHost host;
         Runtime runtime(host);
         runtime.RuntimeErrorStop(2, {0xBEEF, 0x00A4});
       },
       2, "Runtime error 002 at BEEF:00A4.\r\n"},
      {"disk full after console output with held-back CRs",
       [] {
         LinuxHost host;
         Runtime runtime(host);
         runtime.console().WriteText("Converting Help files:");
         runtime.console().WriteLineEnd();
         runtime.console().WriteText("       100       COMV.TXT -> COMV.NEW");
         for (int i = 0; i < 3; ++i) runtime.console().WriteCr();
         runtime.RuntimeErrorStop(101, {0x0005, 0x000C});
       },
       101,
       "Converting Help files:\r\n       100       COMV.TXT -> COMV.NEW\r\r\r"
       "Runtime error 101 at 0005:000C.\r\n"},
      {"failed i/o status",
       [] {
         LinuxHost host;
         Runtime runtime(host);
         runtime.IoStatus = 30;
         runtime.CheckIo({0x0002, 0x0004});
       },
       30, "Runtime error 030 at 0002:0004.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChildResult child = RunChild(c.body);
    EXPECT_EQ(c.exit_code, child.exit_code);
    EXPECT_EQ(c.output, child.output);
  }
}

// Points standard output somewhere that refuses writes, then writes a fatal message.
TEST(RuntimeProcessTest, ConsoleThatCannotBeWrittenGivesTheErrorAsExitCode) {
  struct Case {
    const char* label;
    void (*body)();
    int exit_code;
  };
  const Case cases[] = {
      {"standard output closed",
       [] {
         LinuxHost host;  // opens its start directory first, so that it cannot take descriptor 1
         Runtime runtime(host);
         close(STDOUT_FILENO);
         runtime.Fatal("Unable to open COMVIND.TXT");
       },
       6},
      {"full device",
       [] {
         LinuxHost host;
         Runtime runtime(host);
         int full = open("/dev/full", O_WRONLY);
         if (full < 0 || dup2(full, STDOUT_FILENO) < 0) _exit(kReturned + 2);
         runtime.Fatal("Unable to open COMVIND.TXT");
       },
       101},
      {"pipe without a reader",
       [] {
         LinuxHost host;
         Runtime runtime(host);
         int fds[2];
         if (pipe(fds) != 0 || dup2(fds[1], STDOUT_FILENO) < 0) _exit(kReturned + 2);
         close(fds[0]);
         close(fds[1]);
         runtime.Fatal("Unable to open COMVIND.TXT");
       },
       29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChildResult child = RunChild(c.body);
    EXPECT_EQ(c.exit_code, child.exit_code);
    EXPECT_EQ("", child.output);
  }
}

}  // namespace
}  // namespace foliweld
