/*
 * Remembers which source each written copy was made from, in a vector of records and a hash index
 * of their positions. Lookup, update and rebuild share one linear probe, SlotOf.
 */
#include "convert/written_copies.h"

namespace foliweld {

// Room for the copies of a large help tree from the start; more make the record grow.
static constexpr size_t kFirstRoom = 256;

static size_t HashOf(const FileIdentity& file) {
  // Swapping the device's halves keeps a small device number off the low inode bits.
  uint64_t h = (file.inode ^ (file.device << 32 | file.device >> 32)) * 0x9E3779B97F4A7C15u;
  return static_cast<size_t>(h ^ (h >> 29));
}

WrittenCopies::WrittenCopies(Host& host)
    : console_is_file_(host.ConsoleFile(&console_)), index_(2 * kFirstRoom, kNone) {
  records_.reserve(kFirstRoom);
}

size_t WrittenCopies::SlotOf(const FileIdentity& copy) const {
  // Masking needs a power of two: the index starts at 512 and only doubles.
  const size_t mask = index_.size() - 1;
  size_t slot = HashOf(copy) & mask;
  while (index_[slot] != kNone && records_[index_[slot]].copy != copy) slot = (slot + 1) & mask;
  return slot;
}

const Name* WrittenCopies::SourceOfOtherCopy(const FileIdentity& copy,
                                             const FileIdentity& source) const {
  const uint32_t at = index_[SlotOf(copy)];
  if (at == kNone || records_[at].source == source) return nullptr;
  // This points into records_, so a later Note may move or overwrite the name.
  return &records_[at].source_name;
}

void WrittenCopies::Note(const FileIdentity& copy, const FileIdentity& source,
                         std::string_view source_name) {
  size_t slot = SlotOf(copy);
  if (index_[slot] != kNone) {
    Record& record = records_[index_[slot]];
    record.source = source;
    record.source_name = source_name;
    return;
  }
  // With 512 slots the 256th record still fits (2 * 256 = 512); the 257th doubles the index, which
  // makes the slot found above stale.
  if (2 * (records_.size() + 1) > index_.size()) {
    Grow();
    slot = SlotOf(copy);
  }
  index_[slot] = static_cast<uint32_t>(records_.size());
  records_.push_back(Record{copy, source, Name(source_name)});
}

// The index doubles, so that it stays at most half full.
void WrittenCopies::Grow() {
  index_.assign(2 * index_.size(), kNone);
  for (uint32_t at = 0; at < records_.size(); ++at) index_[SlotOf(records_[at].copy)] = at;
}

}  // namespace foliweld
