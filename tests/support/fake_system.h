// A System for tests: it enters any start directory and writes every replaced file into its own
// record unless told to fail, knows the identities of the paths it is told, and has as much stack
// as it is told. It records what was asked: the directory entered last and every file replaced,
// by the path given.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "host/system.h"

namespace foliweld {

class FakeSystem : public System {
 public:
  // EnterStartDirectory answers `error` (0: it enters any directory).
  void SetStartDirectoryError(int error) { start_directory_error_ = error; }
  // ReplaceFile answers `error` (0: it writes) and leaves the file alone then.
  void SetReplaceError(int error) { replace_error_ = error; }
  // MakeCopyDirectory answers `error` (0: it makes any directory).
  void SetCopyDirectoryError(int error) { copy_directory_error_ = error; }
  // IdentityOfPath finds `identity` at `path`; other paths name no file.
  void SetIdentity(const std::string& path, const FileIdentity& identity) {
    identities_[path] = identity;
  }
  // The most that EnsureStack can have; unlimited unless set.
  void SetStackLimit(uint64_t bytes) { stack_limit_ = bytes; }

  // The directory that EnterStartDirectory entered last; empty when it was never called.
  const std::string& start_directory() const { return start_directory_; }
  // The directory that MakeCopyDirectory made last; empty when it was never called.
  const std::string& copy_directory() const { return copy_directory_; }
  // The files that ReplaceFile wrote, by the path it was given.
  const std::map<std::string, std::string>& replaced_files() const { return replaced_files_; }

  int EnterStartDirectory(std::string_view dir) override;
  int ReplaceFile(std::string_view path, std::string_view contents) override;
  // Records the directory; the fake host writes its copies beside their sources all the same.
  int MakeCopyDirectory(std::string_view dir) override;
  int IdentityOfPath(std::string_view path, FileIdentity* identity) override;
  std::string_view ErrorText(int error) override;
  bool EnsureStack(uint32_t bytes) override { return bytes <= stack_limit_; }

 private:
  std::string start_directory_;
  int start_directory_error_ = 0;
  std::map<std::string, std::string> replaced_files_;
  int replace_error_ = 0;
  std::string copy_directory_;
  int copy_directory_error_ = 0;
  std::map<std::string, FileIdentity, std::less<>> identities_;
  uint64_t stack_limit_ = UINT64_MAX;
};

}  // namespace foliweld
