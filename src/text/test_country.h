// Test support: a country upper-case mapping in force for a scope. It is the default images with
// some changed, handed to the host, which InitUpcaseTable then asks as a run does; the table is
// put back as it was when the scope ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "host/fake_host.h"
#include "text/case_fold.h"

namespace foliweld {

class ScopedCountry {
 public:
  // images: national characters (0x80 to 0xA5), each with the upper-case image it gets.
  ScopedCountry(FakeHost& host, std::initializer_list<std::pair<uint8_t, uint8_t>> images) {
    std::copy(UpcaseTable, UpcaseTable + 38, saved_);
    uint8_t country[38];
    std::copy(kDefaultUpcaseTable, kDefaultUpcaseTable + 38, country);
    for (const auto& [c, image] : images) country[c - 0x80] = image;
    host.SetCountryUpcase(country);
    InitUpcaseTable(host);
  }
  ~ScopedCountry() { std::copy(saved_, saved_ + 38, UpcaseTable); }
  ScopedCountry(const ScopedCountry&) = delete;
  ScopedCountry& operator=(const ScopedCountry&) = delete;

 private:
  uint8_t saved_[38];
};

}  // namespace foliweld
