// FOLIWELD: adds manual page blocks to the help sources of the QUIKTIP help system.
#include <span>

#include "driver/command_line.h"
#include "host/linux_host.h"

int main(int argc, char** argv) {
  static foliweld::LinuxHost host;  // with its kept directories, better off the stack
  std::span<const char* const> args(argv + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
  return foliweld::RunCommandLine(host, args, FOLIWELD_VERSION);
}
