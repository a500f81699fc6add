// FOLIWELD: adds manual page blocks to the help sources of the QUIKTIP help system.
#include "driver/program.h"
#include "host/linux_host.h"

int main() {
  foliweld::LinuxHost host;
  return foliweld::RunProgram(host);
}
