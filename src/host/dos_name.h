// The host's rules for DOS names, written once for the Linux host and the fake host so that the
// two cannot drift: how a name is taken apart into its drive and its components, how letters fold
// when names are matched, and which of a directory's entries a name reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace foliweld {

// A DOS name taken apart at its drive.
struct DosName {
  char drive = 0;         // the drive the name gives ("c:" gives 'C'); 0 when it gives none
  bool rooted = false;    // the path starts at the root of the drive ("\" or "/" first)
  std::string_view path;  // what follows the drive
};

// dos_name, cut at its first NUL, taken apart at its drive. The views point into dos_name.
DosName ParseDosName(std::string_view dos_name);

// The components of a path below the root of its drive: "\" and "/" separate them, empty ones
// and "." are skipped, and ".." takes off the component before it, never going above the root.
// The components are views into the paths added.
class DosComponents {
 public:
  static constexpr size_t kMax = 128;

  // Applies the components of path to those held (a current directory first, then a name taken
  // from it). False when more than kMax would have to be held: the name has no place then.
  bool Add(std::string_view path);

  size_t count() const { return count_; }
  // REQUIRES: i < count().
  std::string_view operator[](size_t i) const { return part_[i]; }

 private:
  std::string_view part_[kMax];
  size_t count_ = 0;
};

// How letters fold when names are matched: a-z always, the national letters 0x80 to 0xA5 by the
// program's upper-case images once they are known.
class NameFold {
 public:
  NameFold();
  void UseNationalImages(const uint8_t (&images)[38]);

  // The byte that c folds to.
  uint8_t Image(uint8_t c) const { return image_[c]; }
  // Whether a and b are the same name once folded.
  bool Same(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (image_[static_cast<uint8_t>(a[i])] != image_[static_cast<uint8_t>(b[i])]) return false;
    }
    return true;
  }

 private:
  uint8_t image_[256];
};

// Which of a directory's entries, offered one at a time in any order, a name reaches: the entry
// whose name has the same bytes, else the first in byte order whose name folds to the same. The
// caller keeps the entry chosen so far, and hands its name back with each offer.
class MatchChooser {
 public:
  // Both are referred to, not copied: they must outlive the chooser.
  MatchChooser(const NameFold& fold, std::string_view wanted) : fold_(fold), wanted_(wanted) {}

  // Whether the entry named `candidate` is to be chosen over the one chosen so far, named
  // `chosen`; an empty `chosen` says that none is (every entry has a name).
  bool Prefers(std::string_view candidate, std::string_view chosen) const {
    return Folds(candidate) && PrefersFolded(candidate, chosen);
  }
  // Whether `candidate` folds to the name.
  bool Folds(std::string_view candidate) const { return fold_.Same(candidate, wanted_); }
  // Prefers, for a candidate that folds to the name.
  bool PrefersFolded(std::string_view candidate, std::string_view chosen) const {
    if (chosen == wanted_) return false;
    return chosen.empty() || candidate == wanted_ || candidate < chosen;
  }
  // Whether an entry named `chosen` has the same bytes as the name, so that none offered later
  // can be chosen over it.
  bool Final(std::string_view chosen) const { return chosen == wanted_; }

 private:
  const NameFold& fold_;
  std::string_view wanted_;
};

}  // namespace foliweld
