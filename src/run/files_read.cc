/*
 * Notes the run's files as they are opened or created; only the index path is stored even when
 * KeepEveryFile was not called.
 */
#include "run/files_read.h"

#include <algorithm>

namespace foliweld {

void FilesRead::NoteIndex(std::string_view path, const FileIdentity& identity) {
  index_ = path;
  NoteSource(path, identity);
}

void FilesRead::NoteSource(std::string_view path, const FileIdentity& identity) {
  if (!keep_every_file_) return;
  Keep(path);
  // Not deduplicated, unlike the paths: a source opened twice adds two equal entries, which the
  // search tolerates.
  identities_.push_back(identity);
}

void FilesRead::NoteCopy(const FileIdentity& identity) {
  if (keep_every_file_) identities_.push_back(identity);
}

bool FilesRead::IsFileOfTheRun(const FileIdentity& identity) const {
  return std::find(identities_.begin(), identities_.end(), identity) != identities_.end();
}

void FilesRead::Keep(std::string_view path) {
  if (kept_.emplace(path).second) every_file_.emplace_back(path);
}

}  // namespace foliweld
