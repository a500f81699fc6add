#include "run/run_state.h"

namespace foliweld {

// The start-up belongs to the driver's part of the program.
static constexpr CodeLocation kTableNotCreated{kDriverSegment, 0x0001};

void StartRun(RunState& run) {
  Runtime& runtime = run.runtime;
  StartRuntime(runtime);
  run.StartFree = runtime.heap().FreeBytes();
  if (!run.IdentTable.Create(kIdentTableSlots)) {
    runtime.RuntimeErrorStop(kOutOfMemory, kTableNotCreated);
  }
}

}  // namespace foliweld
