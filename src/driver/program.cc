#include "driver/program.h"

#include <new>

#include "convert/help_converter.h"
#include "driver/run_summary.h"
#include "index/index_loader.h"
#include "index/run_state.h"
#include "runtime/heap_policy.h"
#include "runtime/runtime.h"
#include "text/case_fold.h"
#include "text/file_name.h"

namespace foliweld {

static constexpr CodeLocation kTableNotCreated{kDriverSegment, 0x0001};
static constexpr CodeLocation kMemoryRefused{kMemorySegment, 0x0002};

// For the length of a run, memory that the process is refused outside the heap's arena stops the
// run as an exhausted heap does, with runtime error 203 after everything the console wrote.
class StopWhenMemoryIsRefused {
 public:
  explicit StopWhenMemoryIsRefused(Runtime& runtime)
      : outer_runtime_(runtime_), outer_handler_(std::set_new_handler(&Stop)) {
    runtime_ = &runtime;
  }
  ~StopWhenMemoryIsRefused() {
    std::set_new_handler(outer_handler_);
    runtime_ = outer_runtime_;
  }
  StopWhenMemoryIsRefused(const StopWhenMemoryIsRefused&) = delete;
  StopWhenMemoryIsRefused& operator=(const StopWhenMemoryIsRefused&) = delete;

 private:
  static void Stop() { runtime_->RuntimeErrorStop(kOutOfMemory, kMemoryRefused); }

  static inline Runtime* runtime_ = nullptr;
  Runtime* outer_runtime_;
  std::new_handler outer_handler_;
};

int RunProgram(Host& host) {
  Runtime runtime(host);
  StopWhenMemoryIsRefused memory_guard(runtime);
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
  if (!run.IdentTable.Create(8192)) runtime.RuntimeErrorStop(kOutOfMemory, kTableNotCreated);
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
