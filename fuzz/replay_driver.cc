// Replays saved inputs through a fuzz target where libFuzzer is not at hand (a build with tests,
// by any compiler): each argument is an input file, or a directory whose files are each an
// input, in the order of their names. Every input is handed once to LLVMFuzzerTestOneInput in a
// block of its exact size, as the fuzzer hands it, so that the sanitizers see a read past its
// end. A property that fails aborts the process (fuzz_check.h), which fails the test that runs
// it; so does a path that cannot be read, and a run that is given no input at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// The inputs a path names: itself, or the regular files of the directory it names, sorted.
bool AddInputs(const fs::path& path, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (fs::is_regular_file(path, error)) {
    inputs.push_back(path);
    return true;
  }
  if (!fs::is_directory(path, error)) return false;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  if (error) return false;
  std::sort(files.begin(), files.end());
  inputs.insert(inputs.end(), files.begin(), files.end());
  return true;
}

bool Replay(const fs::path& input) {
  std::ifstream in(input, std::ios::binary);
  if (!in) return false;
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  if (in.bad()) return false;
  // Exactly its size, and never a null pointer, also for an empty input.
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), block.get());
  std::printf("replay: %s (%zu bytes)\n", input.c_str(), bytes.size());
  std::fflush(stdout);  // named before it runs, should it crash
  LLVMFuzzerTestOneInput(block.get(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!AddInputs(argv[i], inputs)) {
      std::fprintf(stderr, "replay: %s is no readable file or directory\n", argv[i]);
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no input to replay\n");
    return 1;
  }
  for (const fs::path& input : inputs) {
    if (!Replay(input)) {
      std::fprintf(stderr, "replay: %s cannot be read\n", input.c_str());
      return 1;
    }
  }
  std::printf("replay: %zu input(s), every property held\n", inputs.size());
  return 0;
}
