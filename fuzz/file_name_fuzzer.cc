// File names of any bytes, on a host whose current drive, current directory and second drive the
// input chooses. The parts of a name must be pieces of it that fit together again; the absolute
// form must name its drive, start at that drive's root, hold no "." or ".." component, no small
// letter and no NUL, stay within 148 characters for a name of at most 79, and not change when it
// is made absolute a second time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "host/host.h"
#include "text/file_name.h"

using foliweld::Text;

namespace {

// The drives and current directories the input chooses; nothing else of a host is asked for.
class DriveHost : public foliweld::Host {
 public:
  char drive = 'C';
  std::string_view directory;  // of the current drive
  bool has_d = false;          // a drive D: at its root

  char CurrentDrive() override { return drive; }
  bool CurrentDirectory(uint8_t number, char* dir, uint8_t* length) override {
    char letter = static_cast<char>(number + 64);
    if (letter == drive) {
      FUZZ_CHECK(directory.size() <= 64);
      directory.copy(dir, directory.size());
      *length = static_cast<uint8_t>(directory.size());
      return true;
    }
    *length = 0;
    return letter == 'D' && has_d;
  }

  uint16_t OpenRead(std::string_view, int*) override { return Unexpected(); }
  uint16_t Create(std::string_view, int, int*) override { return Unexpected(); }
  uint16_t Read(int, uint8_t*, uint32_t, uint32_t*) override { return Unexpected(); }
  uint16_t Write(int, const uint8_t*, uint32_t) override { return Unexpected(); }
  uint16_t Close(int) override { return Unexpected(); }
  foliweld::FileIdentity IdentityOf(int) override { return {}; }
  bool FindIdentity(std::string_view, foliweld::FileIdentity*) override { return Unexpected(); }
  bool FindCopyIdentity(std::string_view, foliweld::FileIdentity*) override { return Unexpected(); }
  Resolution LastResolution() override {
    Unexpected();
    return {};
  }
  std::string_view PathOfLastOpen() override {
    Unexpected();
    return {};
  }
  bool ConsoleFile(foliweld::FileIdentity*) override { return Unexpected(); }
  bool CountryUpcase(uint8_t, uint8_t*) override { return Unexpected(); }
  void UseUpcaseTable(const uint8_t (&)[38]) override { Unexpected(); }
  foliweld::Heap& heap() override { return heap_; }
  uint16_t WriteConsole(const char*, size_t) override { return Unexpected(); }
  bool ConsoleIsTerminal() override { return Unexpected(); }
  bool TerminalErases() override { return Unexpected(); }
  uint16_t WriteError(const char*, size_t) override { return Unexpected(); }
  bool ErrorIsTerminal() override { return Unexpected(); }
  [[noreturn]] void Exit(uint8_t) override { std::abort(); }

 private:
  static uint16_t Unexpected() {
    FUZZ_CHECK(!"a file name operation asked the host for more than its drives");
    return 0;
  }
  foliweld::Heap heap_{0};
};

bool IsSeparator(char c) { return c == '\\' || c == ':' || c == '\0'; }

void CheckParts(std::string_view path) {
  Text name = foliweld::FileNamePart(path);
  Text base = foliweld::BaseNamePart(path);
  Text dir = foliweld::DirectoryPart(path);

  size_t last = path.size();
  while (last > 0 && !IsSeparator(path[last - 1])) --last;
  std::string_view tail = path.substr(last);  // after the last separator

  FUZZ_CHECK(name.View() == tail.substr(0, 64));
  FUZZ_CHECK(base.View() == name.View().substr(0, name.View().find('.')));
  if (last == 0) {
    FUZZ_CHECK(dir.Empty());
  } else {
    // The directory is the name up to its last separator, which it keeps or drops.
    FUZZ_CHECK(path.substr(0, dir.Length()) == dir.View());
    FUZZ_CHECK(dir.Length() == static_cast<int>(last) ||
               dir.Length() + 1 == static_cast<int>(last));
    FUZZ_CHECK(!dir.Empty());
  }
}

bool HasDotComponent(std::string_view s) {
  for (std::string_view dot : {"\\.", "\\.."}) {
    for (size_t at = s.find(dot); at != std::string_view::npos; at = s.find(dot, at + 1)) {
      size_t after = at + dot.size();
      if (after == s.size() || s[after] == '\\') return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  DriveHost host;
  char current = static_cast<char>('A' + data[0] % 26);
  host.drive = current;
  size_t dir_length = data[1] % 65;
  if (dir_length > size - 3) dir_length = size - 3;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  host.directory = bytes.substr(3, dir_length);
  host.has_d = (data[2] & 1) != 0;
  std::string_view path = bytes.substr(3 + dir_length);
  if (path.size() > 255) path = path.substr(0, 255);

  CheckParts(path);

  Text full = foliweld::ExpandPath(host, path);
  bool has_drive = path.size() >= 2 && path[1] == ':';
  char drive = has_drive ? path[0] : current;
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 32);
  if (drive == '\0') {
    FUZZ_CHECK(full.Empty());  // a NUL ends the text at once
    return 0;
  }
  std::string_view r = full.View();
  FUZZ_CHECK(r.size() >= 3 && r[0] == drive && r[1] == ':' && r[2] == '\\');
  FUZZ_CHECK(r.find('\0') == std::string_view::npos);
  for (char c : r) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
  FUZZ_CHECK(!HasDotComponent(r));
  // Drive, ":\", 64 characters of directory, "\" and a name of 79 make 147; a name that ends
  // in ":" gets one "\" more.
  if (path.size() <= 79) FUZZ_CHECK(r.size() <= 148);
  FUZZ_CHECK(foliweld::ExpandPath(host, r).View() == r);
  return 0;
}
