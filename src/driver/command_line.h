// The program's command line. With no arguments the program converts the help tree of its start
// directory; "--help" (or "-h") and "--version" tell about it instead and touch no file; any
// other argument is refused with a line on standard error, before anything is read or written.
#pragma once

#include <span>
#include <string_view>

#include "host/host.h"

namespace foliweld {

// The exit code of a command line that the program refuses.
inline constexpr int kBadArguments = 2;

// Acts on args (the arguments after the program's name) and answers the process's exit code;
// version is the program's version, shown by "--version".
int RunCommandLine(Host& host, std::span<const char* const> args, std::string_view version);

}  // namespace foliweld
