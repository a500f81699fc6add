#include "host/dos_name.h"

#include "base/ascii_case.h"

namespace foliweld {

static bool IsSeparator(char c) { return c == '\\' || c == '/'; }

DosName ParseDosName(std::string_view dos_name) {
  DosName name;
  name.path = dos_name.substr(0, dos_name.find('\0'));
  // Whatever byte stands before the colon is taken as the drive, letter or not.
  if (name.path.size() >= 2 && name.path[1] == ':') {
    name.drive = UpcaseAscii(name.path[0]);
    name.path.remove_prefix(2);
  }
  name.rooted = !name.path.empty() && IsSeparator(name.path[0]);
  return name;
}

bool DosComponents::Add(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (count_ > 0) --count_;
    } else if (!part.empty() && part != ".") {
      // A refusal keeps the components already applied, and a later ".." cannot avert it.
      if (count_ == kMax) return false;
      part_[count_++] = part;
    }
    start = end + 1;
  }
  return true;
}

NameFold::NameFold() {
  for (int c = 0; c < 256; ++c) image_[c] = UpcaseAscii(static_cast<uint8_t>(c));
}

void NameFold::UseNationalImages(const uint8_t (&images)[38]) {
  // Images are not folded again: 0x81 with image 0x9A matches 0x9A only if 0x9A maps to itself.
  for (int k = 0; k < 38; ++k) image_[0x80 + k] = images[k];
}

}  // namespace foliweld
