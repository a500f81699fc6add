#include "driver/program.h"

#include "convert/help_converter.h"
#include "driver/run_summary.h"
#include "index/index_loader.h"
#include "index/run_state.h"
#include "runtime/heap_policy.h"
#include "runtime/runtime.h"
#include "text/case_fold.h"
#include "text/file_name.h"

namespace foliweld {

static constexpr CodeLocation kTableNotCreated{1, 0x0001};

int RunProgram(Host& host) {
  Runtime runtime(host);
  InitUpcaseTable(host);
  InstallHeapFailurePolicy(runtime);
  Console& console = runtime.console();
  console.WriteText("FOLIWELD - Add manual page info to QUIKTIP files for Comvanta");
  console.WriteLineEnd();
  console.WriteText("Based on Brannock's FOLIMARK for Tessalux");
  console.WriteLineEnd();
  // The banner goes out at once, also where the console gathers its output in blocks: a console
  // that cannot be written stops the run before any file is read or written.
  console.Flush();

  RunState run(runtime);
  run.StartFree = runtime.heap().FreeBytes();
  // Only a heap too small for the 32768-byte slot array could refuse it.
  if (!run.IdentTable.Create(8192)) runtime.RuntimeErrorStop(203, kTableNotCreated);
  LoadIdentifiers(run, kIndexFileName);

  console.WriteLineEnd();
  console.WriteText("Converting Help files:");
  console.WriteLineEnd();
  Name copy = ConvertHelpFile(run, kTopHelpFileName, 0);
  PrintRunSummary(run, FileNamePart(copy));
  console.Flush();
  return 0;
}

}  // namespace foliweld
