// The files that a run reads, by their paths on disk from the start directory (TextFile::path):
// the index's, which the list of unmatched entries names, the top-level source's and copy's, and,
// when the run is to write a depfile, the path of every file read, each once, in the order in
// which the run first read it, and the identity of every file that the run opened or created (the
// index, each help source, each copy), which the depfile must never replace. All of it lies in
// the process's own memory, outside the heap whose figures the summary reports.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/host.h"
#include "text/bounded_string.h"

namespace foliweld {

class FilesRead {
 public:
  // From now on the path of every file read and the identity of every file of the run are kept
  // (every_file, IsFileOfTheRun).
  void KeepEveryFile() { keep_every_file_ = true; }

  // The index, the file `identity`, was opened for its first pass at `path`.
  void NoteIndex(std::string_view path, const FileIdentity& identity);
  // A help source, the file `identity`, was opened at `path`.
  void NoteSource(std::string_view path, const FileIdentity& identity);
  // A copy, the file `identity`, was created.
  void NoteCopy(const FileIdentity& identity);
  // The top-level source was opened at `source` and its copy created at `copy`.
  void NoteTopFiles(std::string_view source, std::string_view copy) {
    top_source_ = source;
    top_copy_ = copy;
  }

  std::string_view index() const { return index_; }
  std::string_view top_source() const { return top_source_; }
  std::string_view top_copy() const { return top_copy_; }
  // The files read while every file was kept, each once, in the order first read.
  const std::vector<std::string>& every_file() const { return every_file_; }
  // Whether `identity` is a file that the run opened or created while every file was kept.
  bool IsFileOfTheRun(const FileIdentity& identity) const;

 private:
  void Keep(std::string_view path);

  Name index_;
  Name top_source_;
  Name top_copy_;
  bool keep_every_file_ = false;
  std::vector<std::string> every_file_;
  std::unordered_set<std::string> kept_;
  std::vector<FileIdentity> identities_;
};

}  // namespace foliweld
