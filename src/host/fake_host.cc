/*
 * Implements the in-memory host by turning each name into one canonical full name and using that
 * as the key of files_. The open, create and identity calls look the key up through Lookup, which
 * can also match by folded letters, while the test-side helpers take the exact key. A handle
 * stores the key of the file it reached, not a pointer, so each Read or Write finds the file again
 * by name. Reads, writes, closes and console writes bump a counter before anything can fail, and
 * the planned faults are compared with that counter.
 */
#include "host/fake_host.h"

#include "host/ascii_case.h"

namespace foliweld {

FakeHost::FakeHost() { directories_['C'] = ""; }

static char Fold(char c) { return UpcaseAscii(c); }

// Splits the name at either slash and rebuilds it from the parts, so different spellings give one
// key. With "DOCS" as the directory of C, "c:help.txt" loses its drive, starts from the part DOCS
// and becomes "C:\DOCS\HELP.TXT". Empty parts and "." are dropped, and ".." at the root stays at
// the root.
std::string FakeHost::FullName(std::string_view name) const {
  std::string drive;
  if (name.size() >= 2 && name[1] == ':') {
    drive = std::string(1, Fold(name[0])) + ":";
    name.remove_prefix(2);
  } else {
    drive = std::string(1, current_drive_) + ":";
  }
  std::vector<std::string> parts;
  // Only a name without a leading slash starts from the drive's current directory.
  if (name.empty() || (name[0] != '\\' && name[0] != '/')) {
    auto dir = directories_.find(drive[0]);
    if (dir != directories_.end() && !dir->second.empty()) parts.push_back(dir->second);
  }
  std::string part;
  auto finish = [&parts, &part] {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : name) {
    if (c == '\\' || c == '/') {
      finish();
    } else {
      part += Fold(c);
    }
  }
  // The last part has no separator after it, so it is finished here.
  finish();
  std::string full = drive;
  for (const std::string& p : parts) full += "\\" + p;
  // A bare root keeps its backslash: "c:\" gives "C:\", not "C:".
  return parts.empty() ? full + "\\" : full;
}

void FakeHost::AddFile(std::string_view name, std::string_view contents) {
  File& file = files_[FullName(name)];
  file.contents = std::string(contents);
  // Adding a name again gives it a new inode, so its identity changes, whereas Create on an
  // existing file keeps the inode.
  file.inode = next_inode_++;
}

void FakeHost::AddDirectory(std::string_view name) {
  File& file = files_[FullName(name)];
  file.directory = true;
  file.inode = next_inode_++;
}

void FakeHost::RemoveFile(std::string_view name) { files_.erase(FullName(name)); }

// Looks for the exact key and never folds through the program's table; a directory counts as well.
bool FakeHost::HasFile(std::string_view name) const { return files_.count(FullName(name)) > 0; }

std::string FakeHost::FileContents(std::string_view name) const {
  auto file = files_.find(FullName(name));
  return file == files_.end() ? std::string() : file->second.contents;
}

// The table is copied, so the caller's array need not outlive the call.
void FakeHost::SetCountryUpcase(const uint8_t (&table)[38]) {
  country_ = std::vector<uint8_t>(table, table + 38);
}

void FakeHost::UseUpcaseTable(const uint8_t (&images)[38]) {
  upcase_ = std::vector<uint8_t>(images, images + 38);
}

std::map<std::string, FakeHost::File>::iterator FakeHost::Lookup(const std::string& full) {
  auto exact = files_.find(full);
  // The exact key wins before any folding, and without a table there is nothing more to try.
  if (exact != files_.end() || !upcase_) return exact;
  auto fold = [this](char c) {
    uint8_t b = UpcaseAscii(static_cast<uint8_t>(c));
    // The table starts at 0x80, so 0x84 reads entry 4 and 0xA5 reads entry 37, the last.
    return b >= 0x80 && b <= 0xA5 ? (*upcase_)[b - 0x80] : b;
  };
  for (auto file = files_.begin(); file != files_.end(); ++file) {
    const std::string& name = file->first;
    // Equal lengths let one index run over both names without a bounds check on the second.
    if (name.size() != full.size()) continue;
    size_t i = 0;
    while (i < name.size() && fold(name[i]) == fold(full[i])) ++i;
    if (i == name.size()) return file;
  }
  return files_.end();
}

uint16_t FakeHost::OpenRead(std::string_view dos_name, int* handle) {
  std::string full = FullName(dos_name);
  // Only a drive written in the name is checked; a name without one goes on with the current
  // drive.
  if (dos_name.size() >= 2 && dos_name[1] == ':' && directories_.count(Fold(dos_name[0])) == 0) {
    return kErrPathNotFound;
  }
  auto fault = open_faults_.find(full);
  if (fault != open_faults_.end()) return fault->second;
  // The count moves only for the watched name, and only for opens that got past the drive check
  // and the planned open faults. With k = 2 the first open succeeds and the second erases the file
  // before the lookup.
  if (full == remove_on_open_.first && ++opens_[full] == remove_on_open_.second) {
    files_.erase(full);
  }
  auto file = Lookup(full);
  if (file == files_.end()) return kErrFileNotFound;
  if (file->second.directory) return kErrAccessDenied;
  *handle = next_handle_++;
  // Stores the key that matched, which may differ from the name asked for, because Read and Write
  // look it up exactly.
  handles_[*handle] = Handle{file->first, 0};
  return 0;
}

uint16_t FakeHost::Create(std::string_view dos_name, int, int* handle) {
  std::string full = FullName(dos_name);
  if (dos_name.size() >= 2 && dos_name[1] == ':' && directories_.count(Fold(dos_name[0])) == 0) {
    return kErrPathNotFound;
  }
  auto fault = open_faults_.find(full);
  if (fault != open_faults_.end()) return fault->second;
  auto file = Lookup(full);
  if (file != files_.end() && file->second.directory) return kErrAccessDenied;
  if (file == files_.end()) {
    file = files_.emplace(full, File{}).first;
    file->second.inode = next_inode_++;
  } else {
    // An existing file is emptied in place and keeps its key and inode.
    file->second.contents.clear();
  }
  *handle = next_handle_++;
  handles_[*handle] = Handle{file->first, 0};
  return 0;
}

uint16_t FakeHost::Read(int handle, uint8_t* buffer, uint32_t size, uint32_t* got) {
  ++reads_;
  read_sizes_.push_back(size);
  // The fault is tested before the handle, so a planned failure shows even on a bad handle.
  if (Hits(read_fault_, reads_)) return read_fault_.error;
  auto open = handles_.find(handle);
  if (open == handles_.end()) return kErrInvalidHandle;
  auto file = files_.find(open->second.name);
  // A file removed while open reads as empty, which the caller sees as the end of the file.
  const std::string empty;
  const std::string& contents = file == files_.end() ? empty : file->second.contents;
  size_t left =
      contents.size() > open->second.position ? contents.size() - open->second.position : 0;
  size_t n = left < size ? left : size;
  contents.copy(reinterpret_cast<char*>(buffer), n, open->second.position);
  open->second.position += n;
  *got = static_cast<uint32_t>(n);
  return 0;
}

// Appends to the end whatever the handle's position is. Failed calls count too: after four writes,
// FailWrite(1) sets the fault at 5, and the next call raises writes_ to 5 and fails with nothing
// appended.
uint16_t FakeHost::Write(int handle, const uint8_t* data, uint32_t size) {
  ++writes_;
  write_sizes_.push_back(size);
  auto open = handles_.find(handle);
  if (open == handles_.end()) return kErrInvalidHandle;
  std::string& contents = files_[open->second.name].contents;
  if (Hits(write_fault_, writes_)) return write_fault_.error;
  contents.append(reinterpret_cast<const char*>(data), size);
  return 0;
}

uint16_t FakeHost::Close(int handle) {
  ++closes_;
  // The handle is gone even when the close is then told to fail, so open_files() drops either way.
  handles_.erase(handle);
  if (Hits(close_fault_, closes_)) return close_fault_.error;
  return 0;
}

FileIdentity FakeHost::IdentityOf(int handle) {
  auto open = handles_.find(handle);
  if (open == handles_.end()) return FileIdentity{};
  auto file = files_.find(open->second.name);
  // Files report device 1 and inodes are handed out from 1, which keeps them apart from the
  // all-zero identity given for an unknown handle.
  return file == files_.end() ? FileIdentity{} : FileIdentity{1, file->second.inode};
}

bool FakeHost::FindIdentity(std::string_view dos_name, FileIdentity* identity) {
  auto file = Lookup(FullName(dos_name));
  if (file == files_.end()) return false;
  *identity = FileIdentity{1, file->second.inode};
  return true;
}

bool FakeHost::CurrentDirectory(uint8_t drive, char* dir, uint8_t* length) {
  // Drive 1 becomes 65, which is 'A', and 3 becomes 'C'.
  auto found = directories_.find(static_cast<char>(drive + 64));
  if (found == directories_.end()) return false;
  size_t n = found->second.size() < 64 ? found->second.size() : 64;
  // No terminating zero is written; the caller must go by the length.
  found->second.copy(dir, n);
  *length = static_cast<uint8_t>(n);
  return true;
}

bool FakeHost::CountryUpcase(uint8_t c, uint8_t* image) {
  if (!country_ || c < 0x80 || c > 0xA5) return false;
  *image = (*country_)[c - 0x80];
  return true;
}

uint16_t FakeHost::WriteConsole(const char* data, size_t size) {
  ++console_writes_;
  // A failed console write leaves none of its bytes in console_.
  if (Hits(console_fault_, console_writes_)) return console_fault_.error;
  console_.append(data, size);
  return 0;
}

uint16_t FakeHost::WriteError(const char* data, size_t size) {
  errors_.append(data, size);
  return 0;
}

// Throwing keeps the promise not to return while letting a test catch the code.
void FakeHost::Exit(uint8_t code) { throw ExitCalled{code}; }

}  // namespace foliweld
