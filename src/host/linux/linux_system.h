// The Linux system as the driver asks it (host/system.h): the directory the process was started
// in stays open for the run, so that the paths the user gives (the depfile's) lead from there
// whatever start directory is entered; entering one moves the process there and starts the Linux
// host afresh in it.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/linux/linux_host.h"
#include "host/system.h"

namespace foliweld {

class LinuxSystem : public System {
 public:
  // Opens the directory the process is in now, as the one it was started in. `host` is the host
  // of the run, which EnterStartDirectory restarts.
  explicit LinuxSystem(LinuxHost& host);
  ~LinuxSystem() override;
  LinuxSystem(const LinuxSystem&) = delete;
  LinuxSystem& operator=(const LinuxSystem&) = delete;

  int EnterStartDirectory(std::string_view dir) override;
  int ReplaceFile(std::string_view path, std::string_view contents) override;
  int MakeCopyDirectory(std::string_view dir) override;
  int IdentityOfPath(std::string_view path, FileIdentity* identity) override;
  std::string_view ErrorText(int error) override;
  bool EnsureStack(uint32_t bytes) override;

 private:
  LinuxHost& host_;
  int origin_fd_;  // the directory the process was started in (O_PATH)
};

}  // namespace foliweld
