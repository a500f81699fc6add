#include "driver/program.h"

#include <new>

#include "convert/help_converter.h"
#include "driver/depfile.h"
#include "driver/run_summary.h"
#include "index/index_loader.h"
#include "run/run_state.h"
#include "runtime/runtime.h"
#include "text/file_name.h"

namespace foliweld {

static constexpr CodeLocation kMemoryRefused{kMemorySegment, 0x0002};
static constexpr CodeLocation kStackTooSmall{kDriverSegment, 0x0003};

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

static void WriteBanner(Console& console) {
  console.WriteText("FOLIWELD - Add manual page info to QUIKTIP files for Comvanta");
  console.WriteLineEnd();
  console.WriteText("Based on Brannock's FOLIMARK for Tessalux");
  console.WriteLineEnd();
}

int RunProgram(Host& host, System& system, const RunOptions& options) {
  Runtime runtime(host);
  runtime.SetPathPrefix(options.path_prefix);
  if (options.copy_path_prefix) runtime.SetCopyPathPrefix(*options.copy_path_prefix);
  StopWhenMemoryIsRefused memory_guard(runtime);
  Console& console = runtime.console();
  console.SetProgressShown(!options.quiet);
  if (options.silent) console.SetSilent();
  // The banner comes first: it shows also when the start-up stops the run (a heap too small for
  // the identifier table).
  WriteBanner(console);
  console.BeforeFirstFile();
  // A stack too small for the deepest includes would end the run with a signal half way: it
  // stops before anything is read instead.
  if (!system.EnsureStack(kConversionStack)) {
    runtime.RuntimeErrorStop(kStackOverflow, kStackTooSmall);
  }
  RunState run(runtime);
  if (options.list_unmatched) run.origins.Keep();
  if (options.depfile) run.files_read.KeepEveryFile();
  StartRun(run);
  LoadIdentifiers(run, kIndexFileName);

  console.WriteLineEnd();
  console.WriteText("Converting Help files:");
  console.WriteLineEnd();
  Name copy = ConvertHelpFile(run, kTopHelpFileName, 0);
  PrintRunSummary(run, FileNamePart(copy));
  console.AtEndOfRun();
  if (options.list_unmatched) ListUnmatched(run);
  if (options.depfile) {
    if (int code = WriteDepfile(run, system, *options.depfile, options.depfile_target)) {
      return code;
    }
  }
  if (options.fatal_warnings && runtime.warnings() > 0) return kWarningsOrLostLines;
  if (runtime.errors().lost()) return kWarningsOrLostLines;
  return 0;
}

}  // namespace foliweld
