// The files that the conversion of one help tree must leave alone besides the sources it reads:
// the copies it has written, each with the source it was made from, so that no copy is written
// over by the copy of another source (X.TXT and X.DOC both have the copy X.NEW); and standard
// output's file, when the console is written into one, which no source and no copy may be.
//
// Kept outside the program's heap, whose figures the run summary reports. The record of copies
// grows with the number of copies, looked up by the copy's identity in constant time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "text/bounded_string.h"

namespace foliweld {

class WrittenCopies {
 public:
  // Asks the host once whether standard output is a regular file.
  explicit WrittenCopies(Host& host);

  // Whether file is standard output's file.
  bool IsConsole(const FileIdentity& file) const { return console_is_file_ && file == console_; }
  // The name of the source whose copy the file `copy` is, when that is another source than
  // `source`; nullptr when `copy` is no copy of this run, or the copy of `source` itself.
  const Name* SourceOfOtherCopy(const FileIdentity& copy, const FileIdentity& source) const;
  // The run has written `copy` as the copy of `source`, named source_name.
  void Note(const FileIdentity& copy, const FileIdentity& source, std::string_view source_name);

 private:
  struct Record {
    FileIdentity copy;
    FileIdentity source;
    Name source_name;
  };
  static constexpr uint32_t kNone = UINT32_MAX;

  // The slot of `copy` in the index: the one that holds its record, or the empty one where it
  // would go.
  size_t SlotOf(const FileIdentity& copy) const;
  void Grow();

  FileIdentity console_;
  bool console_is_file_ = false;
  std::vector<Record> records_;
  std::vector<uint32_t> index_;  // open addressing by the copy's identity; kNone is empty
};

}  // namespace foliweld
