// Support shared by the tests of every folder: the texts the console shows (counters in their
// 10-column field, lone CRs, progress lines), the runtime error report, a run on the fake host
// that may end through the host's Exit, temporary directories removed with their contents, and a
// watch for files being opened.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/fake_host.h"

namespace foliweld::test_support {

// n right-justified in the console's 10-column field; a longer number whole.
inline std::string Field10(uint64_t n) {
  std::string digits = std::to_string(n);
  return digits.size() >= 10 ? digits : std::string(10 - digits.size(), ' ') + digits;
}

// n lone CRs: the progress of lines that show no counter.
inline std::string Crs(size_t n) { return std::string(n, '\r'); }

// A progress line that shows its counter: the counter, three blanks and the label.
inline std::string Shown(uint64_t n, std::string_view label) {
  return Field10(n) + "   " + std::string(label);
}

// Whether text is the report "Runtime error NNN at SSSS:OOOO." and CR LF, with NNN the code in
// three digits, and SSSS the segment when one is given (segment >= 0); the hexadecimal digits in
// upper case.
inline ::testing::AssertionResult IsRuntimeErrorReport(std::string_view text, int code,
                                                       int segment = -1) {
  auto hex4 = [&text](size_t from) {
    for (size_t i = from; i < from + 4; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (!std::isxdigit(c) || std::islower(c)) return false;
    }
    return true;
  };
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", code);
  bool shaped = text.size() == 33 && text.substr(0, 21) == head && hex4(21) && text[25] == ':' &&
                hex4(26) && text.substr(30) == ".\r\n";
  if (shaped && segment >= 0) {
    char wanted[9];
    std::snprintf(wanted, sizeof wanted, "%04X", segment & 0xFFFF);
    shaped = text.substr(21, 4) == wanted;
  }
  if (shaped) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ::testing::PrintToString(std::string(text))
                                       << " is not the report of runtime error " << code;
}

// Runs run(), which may end through the fake host's Exit: answers the code that Exit was given,
// or else what run() answers when that is an exit code, or `returned`.
template <typename Run>
int ExitCodeOf(Run&& run, int returned = -1) {
  try {
    if constexpr (std::is_same_v<decltype(run()), int>) {
      return run();
    } else {
      run();
      return returned;
    }
  } catch (const ExitCalled& exit) {
    return exit.code;
  }
}

// A directory created under the system's temporary directory and removed, with everything in
// it, when the object goes.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "foliweld") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Watches files for being opened by anyone: a file the program must not open shows no open.
class OpenWatch {
 public:
  OpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  void Watch(const std::string& path) { inotify_add_watch(fd_, path.c_str(), IN_OPEN); }
  // True when a watched file was opened since the last call.
  bool Opened() {
    alignas(inotify_event) char buffer[4096];
    bool opened = false;
    while (read(fd_, buffer, sizeof buffer) > 0) opened = true;
    return opened;
  }

 private:
  int fd_;
};

}  // namespace foliweld::test_support
