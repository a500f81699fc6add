// The names of one directory as the Linux host keeps them for a run, each with its type and inode,
// indexed by its folded form, so that a look costs the same among ten names as among a hundred
// thousand. The run's own creates and removals are applied to it, so that it stays what the
// directory holds.
//
// Its storage comes from malloc and realloc, outside the program's heap and its budget, and grows
// as names are added. A refusal is answered (Add gives false and leaves the listing as it was),
// never the end of the process, which operator new could be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/dos_name.h"

namespace foliweld {

// The longest name that a directory entry has on Linux (NAME_MAX), in bytes.
inline constexpr size_t kMaxEntryName = 255;

class DirListing {
 public:
  static constexpr int32_t kNoMark = -1;

  // One name of the listing. Valid until the next Add or Clear.
  struct Name {
    uint32_t next;  // the offset of the next name of its bucket; kEnd ends the chain
    uint32_t hash;  // of the folded name
    uint64_t inode;
    int32_t mark;  // the owner's note on the name; kNoMark until it sets one
    uint8_t type;  // DT_REG, DT_DIR, ... as the directory tells it
    uint8_t length;
    bool removed;  // taken out: its room stays until Clear

    std::string_view Text() const {
      return std::string_view(reinterpret_cast<const char*>(this + 1), length);
    }
  };

  DirListing() = default;
  ~DirListing();
  DirListing(const DirListing&) = delete;
  DirListing& operator=(const DirListing&) = delete;

  size_t size() const { return count_; }

  // Adds a name of at most kMaxEntryName bytes, indexed through fold. REQUIRES: no name of the
  // listing has the same bytes. False when storage was refused; the listing is then as it was.
  bool Add(const NameFold& fold, std::string_view name, uint8_t type, uint64_t inode);
  // Takes out the name with these bytes; false when there is none.
  bool Remove(const NameFold& fold, std::string_view name);
  // The name with these bytes, or null.
  Name* Exact(const NameFold& fold, std::string_view name);
  // The name that `wanted` reaches by the host's rule (MatchChooser): the one with the same
  // bytes, else the first in byte order that folds to the same; null when none does. *ambiguous
  // (when asked) tells whether no name has the same bytes and two or more fold to the same.
  const Name* Match(const NameFold& fold, std::string_view wanted, bool* ambiguous = nullptr) const;
  // Indexes every name anew through fold, for a fold that has changed. Takes no storage.
  void Reindex(const NameFold& fold);
  // Forgets every name; the storage is kept for the names to come.
  void Clear();
  // Forgets every name and gives the storage back.
  void Release();

 private:
  static constexpr uint32_t kEnd = UINT32_MAX;

  static uint32_t HashOf(const NameFold& fold, std::string_view name);
  Name* At(uint32_t at) const { return reinterpret_cast<Name*>(bytes_ + at); }
  uint32_t& BucketOf(uint32_t hash) const { return buckets_[hash & (bucket_count_ - 1)]; }
  bool MakeRoom(size_t need);
  bool GrowBuckets();
  void Link(uint32_t at);

  uint8_t* bytes_ = nullptr;  // the names, one after another, each 8-aligned
  size_t used_ = 0;
  size_t capacity_ = 0;
  uint32_t* buckets_ = nullptr;  // the first name of each chain; kEnd when none
  size_t bucket_count_ = 0;      // a power of two, or 0 before the first name
  size_t count_ = 0;
};

}  // namespace foliweld
