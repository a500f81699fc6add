/*
 * Stores directory entry names in one growing block of bytes and finds them through a hash table
 * over their folded form. Each record is a Name header followed by its text, and records refer to
 * one another by offset, so the block can move when it grows. Add appends a record and links it
 * into a bucket's chain, which Exact, Match and Remove then walk. Hashes depend on the fold, so
 * after the fold changes Reindex must run before the next lookup.
 */
#include "host/linux/dir_listing.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace foliweld {

static constexpr size_t kFirstBytes = 1024;
static constexpr size_t kFirstBuckets = 16;

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16. Add and the loops that walk the
// block must use the same rounding, or the walk would miss the next header.
static size_t RoundUp8(size_t n) { return (n + 7) & ~size_t{7}; }

DirListing::~DirListing() { Release(); }

void DirListing::Release() {
  std::free(bytes_);
  std::free(buckets_);
  bytes_ = nullptr;
  buckets_ = nullptr;
  // With all sizes back at zero, the listing can be filled again from the start.
  used_ = capacity_ = bucket_count_ = count_ = 0;
}

// FNV-1a over the folded bytes: names that fold to the same hash to the same.
uint32_t DirListing::HashOf(const NameFold& fold, std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= fold.Image(static_cast<uint8_t>(c));
    hash *= 16777619u;
  }
  return hash;
}

// Doubles the capacity until the record fits: with 1000 of 1024 bytes used, a need of 40 gives
// 2048. A failed realloc leaves the old block and its sizes as they were. Growth may move the
// block, so Name pointers obtained earlier must not be used after an Add.
bool DirListing::MakeRoom(size_t need) {
  if (capacity_ - used_ >= need) return true;
  size_t capacity = capacity_ == 0 ? kFirstBytes : capacity_;
  while (capacity - used_ < need) capacity *= 2;
  if (capacity > kEnd) return false;  // offsets are 32 bits
  void* grown = std::realloc(bytes_, capacity);
  if (grown == nullptr) return false;
  bytes_ = static_cast<uint8_t*>(grown);
  capacity_ = capacity;
  return true;
}

// Puts the record at the head of its chain; its hash must already be set.
void DirListing::Link(uint32_t at) {
  uint32_t& first = BucketOf(At(at)->hash);
  At(at)->next = first;
  first = at;
}

// Twice the buckets, or the first ones; every name is linked again.
bool DirListing::GrowBuckets() {
  const size_t count = bucket_count_ == 0 ? kFirstBuckets : bucket_count_ * 2;
  void* grown = std::realloc(buckets_, count * sizeof(uint32_t));
  if (grown == nullptr) return false;
  buckets_ = static_cast<uint32_t*>(grown);
  bucket_count_ = count;
  for (size_t i = 0; i < count; ++i) buckets_[i] = kEnd;
  // Removed records still take up space, so the walk steps over them by length but does not link
  // them.
  for (size_t at = 0; at < used_; at += RoundUp8(sizeof(Name) + At(at)->length)) {
    if (!At(at)->removed) Link(static_cast<uint32_t>(at));
  }
  return true;
}

bool DirListing::Add(const NameFold& fold, std::string_view name, uint8_t type, uint64_t inode) {
  if (name.size() > kMaxEntryName) return false;
  // The table grows when there are as many names as buckets, so the 17th name brings 32. This
  // comes before the new record is written, so the relinking walk cannot link it a first time
  // ahead of the Link below.
  if (count_ >= bucket_count_ && !GrowBuckets()) return false;
  const size_t need = RoundUp8(sizeof(Name) + name.size());
  if (!MakeRoom(need)) return false;
  const uint32_t at = static_cast<uint32_t>(used_);
  new (bytes_ + at) Name{
      kEnd, HashOf(fold, name), inode, kNoMark, type, static_cast<uint8_t>(name.size()), false};
  std::memcpy(bytes_ + at + sizeof(Name), name.data(), name.size());
  used_ += need;
  Link(at);
  ++count_;
  return true;
}

DirListing::Name* DirListing::Exact(const NameFold& fold, std::string_view name) {
  // Before the first Add there are no buckets to look in.
  if (count_ == 0) return nullptr;
  const uint32_t hash = HashOf(fold, name);
  for (uint32_t at = BucketOf(hash); at != kEnd; at = At(at)->next) {
    if (At(at)->hash == hash && At(at)->Text() == name) return At(at);
  }
  return nullptr;
}

bool DirListing::Remove(const NameFold& fold, std::string_view name) {
  if (count_ == 0) return false;
  const uint32_t hash = HashOf(fold, name);
  // Here link points at whichever slot holds the offset, a bucket head or a record's next field,
  // so unlinking is the same for both.
  for (uint32_t* link = &BucketOf(hash); *link != kEnd; link = &At(*link)->next) {
    Name* candidate = At(*link);
    if (candidate->hash != hash || candidate->Text() != name) continue;
    *link = candidate->next;
    // The bytes stay in the block until Clear or Release; the flag keeps later relinking from
    // bringing the name back.
    candidate->removed = true;
    --count_;
    return true;
  }
  return false;
}

// Only the names of the wanted one's chain can fold to the same; the chooser picks among them.
const DirListing::Name* DirListing::Match(const NameFold& fold, std::string_view wanted,
                                          bool* ambiguous) const {
  if (ambiguous != nullptr) *ambiguous = false;
  if (count_ == 0) return nullptr;
  const MatchChooser chooser(fold, wanted);
  const uint32_t hash = HashOf(fold, wanted);
  const Name* best = nullptr;
  std::string_view chosen;
  int folded = 0;
  // Chain order says nothing about preference, so the walk goes on until the chooser calls the
  // choice final.
  for (uint32_t at = BucketOf(hash); at != kEnd && !chooser.Final(chosen); at = At(at)->next) {
    const Name* candidate = At(at);
    if (candidate->hash != hash || !chooser.Folds(candidate->Text())) continue;
    ++folded;
    if (chooser.PrefersFolded(candidate->Text(), chosen)) {
      best = candidate;
      chosen = candidate->Text();
    }
  }
  // A final choice may end the walk before all candidates are counted, but it is never ambiguous,
  // so the partial count does no harm.
  if (ambiguous != nullptr) *ambiguous = folded > 1 && !chooser.Final(chosen);
  return best;
}

// Recomputes the stored hashes and rebuilds the chains in the existing buckets; it allocates
// nothing and so cannot fail.
void DirListing::Reindex(const NameFold& fold) {
  for (size_t i = 0; i < bucket_count_; ++i) buckets_[i] = kEnd;
  for (size_t at = 0; at < used_; at += RoundUp8(sizeof(Name) + At(at)->length)) {
    Name* name = At(at);
    if (name->removed) continue;
    name->hash = HashOf(fold, name->Text());
    Link(static_cast<uint32_t>(at));
  }
}

// Forgets the names but keeps both allocations for refilling, unlike Release.
void DirListing::Clear() {
  used_ = 0;
  count_ = 0;
  for (size_t i = 0; i < bucket_count_; ++i) buckets_[i] = kEnd;
}

}  // namespace foliweld
