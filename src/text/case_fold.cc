#include "text/case_fold.h"

#include "host/host.h"

namespace foliweld {

// The images that stand when the system offers no country mapping, for 0x80 to 0xA5 in order,
// eight a row. They are listed once, for the two arrays that hold them: the constant defaults,
// and the table as it is from the time the program is loaded.
// clang-format off
#define FOLIWELD_DEFAULT_UPCASE_IMAGES              \
  0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80,   \
  0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,   \
  0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55,   \
  0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,   \
  0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5
// clang-format on

const uint8_t kDefaultUpcaseTable[38] = {FOLIWELD_DEFAULT_UPCASE_IMAGES};
uint8_t UpcaseTable[38] = {FOLIWELD_DEFAULT_UPCASE_IMAGES};

#undef FOLIWELD_DEFAULT_UPCASE_IMAGES

// The host answers false for the first character when it offers no country mapping.
static void TakeCountryMapping(Host& host) {
  for (int k = 0; k < 38; ++k) {
    uint8_t image;
    if (host.CountryUpcase(static_cast<uint8_t>(0x80 + k), &image)) {
      UpcaseTable[k] = image;
    } else if (k == 0) {
      return;
    }
  }
}

void InitUpcaseTable(Host& host) {
  for (int k = 0; k < 38; ++k) UpcaseTable[k] = kDefaultUpcaseTable[k];
  TakeCountryMapping(host);
  host.UseUpcaseTable(UpcaseTable);
}

bool NationalCharacterFoldsTo(uint8_t image) {
  for (uint8_t folded : UpcaseTable) {
    if (folded == image) return true;
  }
  return false;
}

Text UpperText(std::string_view s) {
  Text result;
  int n = static_cast<int>(s.size() < kMaxLineLength ? s.size() : kMaxLineLength);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(s.data());
  uint8_t* out = reinterpret_cast<uint8_t*>(result.Data());
  // Help text is nearly all ASCII: a-z are folded in one simple pass, and only a text that holds
  // characters from 0x80 up is passed over again, through the national table.
  uint8_t seen = 0;
  for (int i = 0; i < n; ++i) {
    uint8_t c = in[i];
    seen |= c;
    out[i] = UpcaseAscii(c);
  }
  if (seen >= 0x80) {
    for (int i = 0; i < n; ++i) out[i] = UpcaseChar(in[i]);
  }
  result.SetLength(n);
  return result;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  int provisional = a.size() == b.size() ? 1 : (a.size() < b.size() ? 0 : 2);
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = UpcaseChar(static_cast<uint8_t>(a[i]));
    uint8_t y = UpcaseChar(static_cast<uint8_t>(b[i]));
    if (x != y) return x > y ? 2 : 0;
  }
  return provisional;
}

}  // namespace foliweld
