// Writes a help tree whose cost lies in its directories rather than its lines:
//
//   make_dir_tree DIR flat [--sources N]              N sources in one directory (default 10000)
//   make_dir_tree DIR dirs [--dirs D] [--sources N]   D directories of N sources each (600, 4)
//   make_dir_tree DIR crowded [--includes N] [--entries E]
//                                       N includes of one source that lies among E other entries
//                                       of its directory (1000, 100000); E 0 is the same tree
//                                       with an empty directory, to compare the crowded one with
//
// Each source is a small help file of a few topics that match identifiers of a small index. The
// other entries of the crowded directory are empty files with the extension .DAT, which neither
// a run nor the copying baseline reads. The same arguments always give the same bytes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

constexpr int kIdentifiers = 200;

void Write(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string Identifier(int k) { return "Ident" + std::to_string(k); }

std::string Index() {
  std::string index = "; identifiers of the directory benchmarks\r\n";
  for (int k = 0; k < kIdentifiers; ++k) {
    index +=
        Identifier(k) + " (TObject" + std::to_string(k % 7) + ") " + std::to_string(k + 1) + "\r\n";
  }
  return index;
}

// A source of three topics and some forty lines; `n` tells the sources apart.
std::string Source(int n) {
  std::string text = ";source " + std::to_string(n) + "\r\n";
  for (int t = 0; t < 3; ++t) {
    text += "!TOPIC " + std::to_string(n * 3 + t + 1) + " " +
            Identifier((n * 3 + t) % kIdentifiers) + "\r\n";
    for (int line = 0; line < 12; ++line) {
      text += "Line " + std::to_string(line) + " of topic " + std::to_string(t) +
              " tells what the routine does and when to call it.\r\n";
    }
  }
  return text;
}

std::string Number(int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05d", n);
  return digits;
}

int Flag(int argc, char** argv, std::string_view name, int fallback) {
  for (int i = 3; i + 1 < argc; ++i) {
    if (argv[i] == name) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: make_dir_tree DIR flat [--sources N] | dirs [--dirs D] [--sources N] | "
                 "crowded [--includes N] [--entries E]\n");
    return 2;
  }
  const fs::path root = argv[1];
  const std::string_view shape = argv[2];
  try {
    fs::create_directories(root);
    Write(root / "COMVIND.TXT", Index());
    std::string top = ";directory benchmark: " + std::string(shape) + "\r\n";
    if (shape == "flat") {
      const int sources = Flag(argc, argv, "--sources", 10000);
      fs::create_directories(root / "Help");
      for (int n = 0; n < sources; ++n) {
        Write(root / "Help" / ("Topic" + Number(n) + ".txt"), Source(n));
        top += "!INCLUDE help\\topic" + Number(n) + ".txt\r\n";
      }
    } else if (shape == "dirs") {
      const int dirs = Flag(argc, argv, "--dirs", 600);
      const int sources = Flag(argc, argv, "--sources", 4);
      for (int d = 0; d < dirs; ++d) {
        const std::string dir = "Part" + Number(d);
        fs::create_directories(root / dir);
        for (int n = 0; n < sources; ++n) {
          Write(root / dir / ("Topic" + std::to_string(n) + ".txt"), Source(d * sources + n));
          top += "!INCLUDE " + dir + "\\topic" + std::to_string(n) + ".txt\r\n";
        }
      }
    } else if (shape == "crowded") {
      const int includes = Flag(argc, argv, "--includes", 1000);
      const int entries = Flag(argc, argv, "--entries", 100000);
      fs::create_directories(root / "Crowd");
      for (int n = 0; n < entries; ++n) Write(root / "Crowd" / ("E" + Number(n) + ".DAT"), "");
      Write(root / "Crowd" / "Shared.txt", Source(0));
      for (int n = 0; n < includes; ++n) top += "!INCLUDE crowd\\shared.txt\r\n";
    } else {
      std::fprintf(stderr, "make_dir_tree: no shape %s (flat, dirs, crowded)\n", argv[2]);
      return 2;
    }
    Write(root / "COMV.TXT", top);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_dir_tree: %s\n", e.what());
    return 1;
  }
  return 0;
}
