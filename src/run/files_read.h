// The files that a run reads, by their paths on disk from the start directory (TextFile::path):
// the index's, which the list of unmatched entries names, the top-level copy's, and, when the run
// is to write a depfile, the path of every file read, each once, in the order in which the run
// first read it. All of it lies in the process's own memory, outside the heap whose figures the
// summary reports.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "text/bounded_string.h"

namespace foliweld {

class FilesRead {
 public:
  // From now on the path of every file read is kept (every_file).
  void KeepEveryFile() { keep_every_file_ = true; }

  // The index was opened for its first pass at `path`.
  void NoteIndex(std::string_view path);
  // A help source was opened at `path`.
  void NoteSource(std::string_view path) {
    if (keep_every_file_) Keep(path);
  }
  // The top-level copy was created at `path`.
  void NoteTopCopy(std::string_view path) { top_copy_ = path; }

  std::string_view index() const { return index_; }
  std::string_view top_copy() const { return top_copy_; }
  // The files read while every file was kept, each once, in the order first read.
  const std::vector<std::string>& every_file() const { return every_file_; }

 private:
  void Keep(std::string_view path);

  Name index_;
  Name top_copy_;
  bool keep_every_file_ = false;
  std::vector<std::string> every_file_;
  std::unordered_set<std::string> kept_;
};

}  // namespace foliweld
