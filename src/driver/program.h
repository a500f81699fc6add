// The program's entry: the order of the phases of a run (banner, index, conversion, summary).
#pragma once

#include "host/host.h"

namespace foliweld {

inline constexpr char kIndexFileName[] = "COMVIND.TXT";
inline constexpr char kTopHelpFileName[] = "COMV.TXT";

// Runs the whole program on host: banner, index, conversion, summary. Answers the exit code of a
// complete run (0); a run that ends early leaves through the host's Exit instead.
int RunProgram(Host& host);

}  // namespace foliweld
