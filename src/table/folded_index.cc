#include "table/folded_index.h"

#include <cstdlib>
#include <cstring>

#include "base/ascii_case.h"
#include "table/slot_word.h"
#include "text/case_fold.h"

namespace foliweld {

static constexpr uint64_t kOnes = 0x0101010101010101u;
static constexpr uint32_t kMask = 16384 - 1;

// The eight characters at p as one word.
[[gnu::always_inline]] static inline uint64_t Load8(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The n characters at p (at most eight; zero beyond them) as one word, read without a byte loop.
[[gnu::always_inline]] static inline uint64_t LoadWord(const uint8_t* p, size_t n) {
  uint64_t w = 0;
  if (n >= 8) {
    std::memcpy(&w, p, 8);
  } else if (n >= 4) {  // two reads of four that overlap where n < 8
    uint32_t low;
    uint32_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    w = low | static_cast<uint64_t>(high) << (8 * (n - 4));
  } else if (n > 0) {
    w = p[0] | static_cast<uint64_t>(p[n / 2]) << (8 * (n / 2)) |
        static_cast<uint64_t>(p[n - 1]) << (8 * (n - 1));
  }
  return w;
}

// The eight characters of w with "a" to "z" folded to "A" to "Z", all at once.
static constexpr uint64_t UpcaseAsciiWord(uint64_t w) {
  uint64_t low = w & (0x7F * kOnes);
  uint64_t from_a = low + (0x80 - 'a') * kOnes;  // top bit set where low >= "a"
  uint64_t past_z = low + (0x7F - 'z') * kOnes;  // top bit set where low > "z"
  uint64_t letters = from_a & ~past_z & ~w & (0x80 * kOnes);
  return w - (letters >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

// The index takes two names for one exactly when the table's hash and comparison do, so its fold
// must be the table's: UpcaseAscii, for every character in every place of the word.
static constexpr bool FoldsAsTheTableDoes() {
  for (uint32_t c = 0; c < 256; ++c) {
    for (uint32_t place = 0; place < 8; ++place) {
      uint64_t w = 0x4161'7A5A'7B60'40FFu ^ (uint64_t{c} << (8 * place));  // c among neighbours
      for (uint32_t k = 0; k < 8; ++k) {
        uint8_t in = static_cast<uint8_t>(w >> (8 * k));
        if (static_cast<uint8_t>(UpcaseAsciiWord(w) >> (8 * k)) != UpcaseAscii(in)) return false;
      }
    }
  }
  return true;
}
static_assert(FoldsAsTheTableDoes());

// The last of the words of the n characters at p (n > 0): its n % 8 characters (all eight when n
// is a multiple of 8) zero beyond them. A text of eight characters or more has its last eight
// read at once, the ones already read shifted out.
[[gnu::always_inline]] static inline uint64_t LastWord(const uint8_t* p, size_t n) {
  size_t tail = (n - 1) % 8 + 1;
  if (n < 8) return LoadWord(p, n);
  return Load8(p + n - 8) >> (8 * (8 - tail));
}

static bool HasNationalCharacter(std::string_view key) {
  for (char c : key) {
    if (IsNationalChar(static_cast<uint8_t>(c))) return true;
  }
  return false;
}

// A hash of the folded text of key; *national tells whether key has a national character.
static uint64_t FoldedHash(std::string_view key, bool* national) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(key.data());
  const size_t n = key.size();
  uint64_t h = n;
  uint64_t seen = 0;
  auto mix = [&h, &seen](uint64_t w) {
    seen |= w;
    h = (h ^ UpcaseAsciiWord(w)) * 0x9E3779B97F4A7C15u;
  };
  size_t i = 0;
  for (; i + 8 < n; i += 8) mix(Load8(p + i));
  if (n > 0) mix(LastWord(p, n));
  *national = (seen & (0x80 * kOnes)) != 0 && HasNationalCharacter(key);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9u;
  return h ^ (h >> 32);
}

static uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 56); }

// Whether the n characters at a and at b are equal with "a" to "z" folded.
static bool SameFolded(const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i + 8 < n; i += 8) {
    if (UpcaseAsciiWord(Load8(a + i)) != UpcaseAsciiWord(Load8(b + i))) return false;
  }
  return n == 0 || UpcaseAsciiWord(LastWord(a, n)) == UpcaseAsciiWord(LastWord(b, n));
}

FoldedIndex::FoldedIndex() : slots_(static_cast<uint32_t*>(std::calloc(kSlots, sizeof *slots_))) {
  aside_ = slots_ == nullptr;
}

FoldedIndex::~FoldedIndex() { std::free(slots_); }

void FoldedIndex::Clear() {
  if (slots_ != nullptr) std::memset(slots_, 0, kSlots * sizeof *slots_);
  national_lengths_.reset();
  count_ = 0;
  aside_ = slots_ == nullptr;
}

void FoldedIndex::Note(std::string_view key, HeapRef entry, const KeyHash& key_hash) {
  if (aside_) return;  // it answers nothing until the table is empty again
  bool national = key_hash.national;
  const uint64_t hash = key_hash.taken ? key_hash.hash : FoldedHash(key, &national);
  if (key.size() > kMaxLineLength || national) {
    if (key.size() <= kMaxLineLength) national_lengths_.set(key.size());
    return;
  }
  if (count_ >= kSlots / 2) {  // more names than a table holds: never in a run
    aside_ = true;
    return;
  }
  uint32_t i = static_cast<uint32_t>(hash) & kMask;
  while (slots_[i] != 0) i = (i + 1) & kMask;
  slots_[i] = SlotWord(entry, TagOf(hash));
  ++count_;
}

bool FoldedIndex::Answer(std::string_view key, Heap& heap, HeapRef* entry,
                         KeyHash* key_hash) const {
  if (aside_ || key.size() > kMaxLineLength || national_lengths_[key.size()]) return false;
  bool national;
  const uint64_t hash = FoldedHash(key, &national);
  *key_hash = KeyHash{hash, national, true};
  if (national) return false;
  const uint8_t* text = reinterpret_cast<const uint8_t*>(key.data());
  for (uint32_t i = static_cast<uint32_t>(hash) & kMask; slots_[i] != 0; i = (i + 1) & kMask) {
    if (SlotTop(slots_[i]) != TagOf(hash)) continue;
    HeapRef ref = SlotEntry(slots_[i]);
    const uint8_t* stored = heap.At(ref);
    if (stored[0] == key.size() && SameFolded(stored + 1, text, key.size())) {
      *entry = ref;
      return true;
    }
  }
  *entry = kNoBlock;
  return true;
}

}  // namespace foliweld
