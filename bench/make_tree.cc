// Writes the benchmark's help tree: make_tree DIR [--mb N] [--files N] [--seed N]
// (defaults: 50 MB of help sources in 200 included files, seed 1). The same arguments always
// give the same bytes.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "tree_generator.h"

int main(int argc, char** argv) {
  foliweld::bench::TreeOptions options;
  std::string root;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A flag counts only with a value behind it: --mb as the last argument fails this test, starts
    // with a dash and so ends at the usage text. Values go through strtod, so --mb 0.5 gives
    // 500000 bytes, and text that is no number reads as 0.
    if ((arg == "--mb" || arg == "--files" || arg == "--seed") && i + 1 < argc) {
      double value = std::strtod(argv[++i], nullptr);
      if (arg == "--mb") options.help_bytes = static_cast<uint64_t>(value * 1e6);
      if (arg == "--files") options.files = static_cast<int>(value);
      if (arg == "--seed") options.seed = static_cast<uint64_t>(value);
    } else if (root.empty() && !arg.empty() && arg[0] != '-') {
      root = arg;
    } else {
      // An unknown flag or a second directory drops even a DIR already taken, so that the test
      // after the loop answers it with the usage text and code 2.
      root.clear();
      break;
    }
  }
  if (root.empty()) {
    std::fprintf(stderr, "usage: make_tree DIR [--mb N] [--files N] [--seed N]\n");
    return 2;
  }
  try {
    foliweld::bench::TreeStats s = foliweld::bench::GenerateTree(root, options);
    std::printf(
        "help sources: %d files in %d directories, %llu bytes, %llu lines, "
        "includes nested %d deep\n",
        s.files, s.directories, static_cast<unsigned long long>(s.help_bytes),
        static_cast<unsigned long long>(s.help_lines), s.include_depth);
    std::printf("index: %d lines, %d table keys, about %u heap bytes at the deepest include\n",
                s.index_lines, s.table_keys, s.heap_bytes);
  } catch (const std::exception& e) {
    // --files 0 ends here, for example, since GenerateTree refuses a tree without an included
    // file.
    std::fprintf(stderr, "make_tree: %s\n", e.what());
    return 1;
  }
  return 0;
}
