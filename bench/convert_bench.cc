// The program's own share of a run, without the operating system: whole runs on an in-memory
// host over a generated help tree (FOLIWELD_BENCH_TREE names an existing tree; otherwise a
// 50 MB tree is generated in a scratch directory). Each run gets a fresh host, set up outside
// the timing. Compare builds with the same tree, side by side in one sitting.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/program.h"
#include "support/fake_host.h"
#include "support/fake_system.h"
#include "tree_generator.h"

namespace {

namespace fs = std::filesystem;

// The in-memory host with the writes of copies and console dropped, so that the timing holds the
// program's work and the reading of its input, and not the host's growing of strings.
class DroppingHost : public foliweld::FakeHost {
 public:
  uint16_t Write(int, const uint8_t*, uint32_t size) override {
    written += size;
    return 0;
  }
  uint16_t WriteConsole(const char*, size_t size) override {
    written += size;
    return 0;
  }
  uint64_t written = 0;
};

// Every file of the tree, under its DOS name below C:\.
std::vector<std::pair<std::string, std::string>> LoadTree() {
  const char* given = std::getenv("FOLIWELD_BENCH_TREE");
  fs::path root;
  if (given != nullptr) {
    root = given;
  } else {
    root = fs::temp_directory_path() / "foliweld-convert-bench";
    if (!fs::exists(root / "COMV.TXT")) foliweld::bench::GenerateTree(root.string(), {});
  }
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::string name = "C:\\" + fs::relative(item.path(), root).string();
    for (char& c : name) c = c == '/' ? '\\' : c;
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    files.emplace_back(name, contents.str());
  }
  return files;
}

void BM_WholeRun(benchmark::State& state) {
  static const auto kFiles = LoadTree();
  uint64_t bytes = 0;
  for (const auto& file : kFiles) bytes += file.second.size();
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<DroppingHost>();
    foliweld::FakeSystem system;
    for (const auto& [name, contents] : kFiles) host->AddFile(name, contents);
    state.ResumeTiming();
    int code = foliweld::RunProgram(*host, system);
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(host->written);
    state.PauseTiming();
    if (code != 0) state.SkipWithError("the run failed");
    host.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
