#include "driver/program.h"

#include "convert/help_converter.h"
#include "index/index_loader.h"
#include "table/heap_policy.h"
#include "text/case_fold.h"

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

  RunState run(runtime);
  run.StartFree = runtime.heap().FreeBytes();
  // Only a heap below the 150000-byte minimum could refuse the slot array.
  if (!run.IdentTable.Create(8192)) runtime.RuntimeErrorStop(203, kTableNotCreated);
  run.IdentCount = 0;
  run.QualifiedCount = 0;
  run.ObjectCount = 0;
  LoadIdentifiers(run, kIndexFileName);

  console.WriteLineEnd();
  console.WriteText("Converting Help files:");
  console.WriteLineEnd();
  run.TopicBias = 0;
  ConvertHelpFile(run, kTopHelpFileName, 0);
  console.Flush();
  return 0;
}

}  // namespace foliweld
