// Test support: the national upper-case table changed for a scope only. ScopedUpcaseTable puts the
// table back as it found it when the scope ends; ScopedCountry, one of these, puts a country
// mapping in force: the default images with some changed, handed to the host, which
// InitUpcaseTable then asks as a run does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "support/fake_host.h"
#include "text/case_fold.h"

namespace foliweld {

class ScopedUpcaseTable {
 public:
  ScopedUpcaseTable() { std::copy(UpcaseTable, UpcaseTable + 38, saved_); }
  ~ScopedUpcaseTable() { std::copy(saved_, saved_ + 38, UpcaseTable); }
  ScopedUpcaseTable(const ScopedUpcaseTable&) = delete;
  ScopedUpcaseTable& operator=(const ScopedUpcaseTable&) = delete;

 private:
  uint8_t saved_[38];
};

class ScopedCountry {
 public:
  // images: national characters (0x80 to 0xA5), each with the upper-case image it gets.
  ScopedCountry(FakeHost& host, std::initializer_list<std::pair<uint8_t, uint8_t>> images) {
    uint8_t country[38];
    std::copy(kDefaultUpcaseTable, kDefaultUpcaseTable + 38, country);
    for (const auto& [c, image] : images) country[c - 0x80] = image;
    host.SetCountryUpcase(country);
    InitUpcaseTable(host);
  }

 private:
  ScopedUpcaseTable table_;  // made before the mapping is taken, and put back when the scope ends
};

}  // namespace foliweld
