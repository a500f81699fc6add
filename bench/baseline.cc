// The least that a run can cost: copy_baseline [DIR] reads every help source of the tree below
// DIR (default: the current directory), that is every *.TXT file but the index COMVIND.TXT, and
// writes its copy X.NEW beside it, in blocks of 16 KB, with no look at the bytes. The files are
// the ones that a run converts; the list is gathered first so that the copies do not join it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool IsHelpSource(const std::filesystem::path& path, const std::filesystem::path& index) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return extension == ".TXT" && path != index;
}

// Copies from to to through a 16 KB buffer; false with errno set when a call fails.
bool CopyFile(const std::string& from, const std::string& to) {
  static char buffer[16384];
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    if (write(out, buffer, static_cast<size_t>(got)) != got) {
      ok = false;
      break;
    }
  }
  ok = close(in) == 0 && ok;
  ok = close(out) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path root = argc > 1 ? fs::path(argv[1]) : fs::current_path();
  fs::path index = root / "COMVIND.TXT";
  std::vector<fs::path> sources;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && IsHelpSource(it->path(), index)) sources.push_back(it->path());
  }
  if (error) {
    std::fprintf(stderr, "copy_baseline: %s: %s\n", root.c_str(), error.message().c_str());
    return 1;
  }
  std::sort(sources.begin(), sources.end());
  for (const fs::path& source : sources) {
    fs::path copy = source;
    copy.replace_extension(".NEW");
    if (!CopyFile(source.string(), copy.string())) {
      std::fprintf(stderr, "copy_baseline: %s: %s\n", source.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
