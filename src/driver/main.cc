// FOLIWELD: adds manual page blocks to the help sources of the QUIKTIP help system.
#include <span>

#include "driver/command_line.h"
#include "host/linux/linux_host.h"
#include "host/linux/linux_system.h"

int main(int argc, char** argv) {
  static foliweld::LinuxHost host;  // with its kept directories, better off the stack
  static foliweld::LinuxSystem system(host);
  std::span<const char* const> args(argv + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
  return foliweld::RunCommandLine(host, system, args, FOLIWELD_VERSION);
}
