/*
 * Each call that can be set to fail returns its error before touching the record, so the records
 * hold only what succeeded.
 */
#include "support/fake_system.h"

#include <cerrno>
#include <cstring>

namespace foliweld {

int FakeSystem::EnterStartDirectory(std::string_view dir) {
  if (start_directory_error_ != 0) return start_directory_error_;
  start_directory_ = std::string(dir);
  return 0;
}

int FakeSystem::ReplaceFile(std::string_view path, std::string_view contents) {
  if (replace_error_ != 0) return replace_error_;
  // Keyed by the path as spelt: "a" and "./a" make two entries, and a repeat overwrites.
  replaced_files_[std::string(path)] = std::string(contents);
  return 0;
}

int FakeSystem::MakeCopyDirectory(std::string_view dir) {
  if (copy_directory_error_ != 0) return copy_directory_error_;
  copy_directory_ = std::string(dir);
  return 0;
}

int FakeSystem::IdentityOfPath(std::string_view path, FileIdentity* identity) {
  auto found = identities_.find(path);
  // An unknown path leaves *identity untouched.
  if (found == identities_.end()) return ENOENT;
  *identity = found->second;
  return 0;
}

// The view points into strerror's storage, which a later strerror call may overwrite.
std::string_view FakeSystem::ErrorText(int error) { return std::strerror(error); }

}  // namespace foliweld
