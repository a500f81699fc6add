#include "run/files_read.h"

namespace foliweld {

void FilesRead::NoteIndex(std::string_view path) {
  index_ = path;
  if (keep_every_file_) Keep(path);
}

void FilesRead::Keep(std::string_view path) {
  if (kept_.emplace(path).second) every_file_.emplace_back(path);
}

}  // namespace foliweld
