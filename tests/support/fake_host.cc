/*
 * Plays a DOS host in memory, with files, handles, streams and faults that a test can set up and
 * inspect. Names are expanded to full upper-case DOS names, which are the keys of the file map;
 * opens, creates and identity queries then go through Lookup, which may also settle on a
 * differently spelled key. A logged call starts with Begin, which counts it, asks Strikes whether
 * a planned fault falls on it, and ends with Log, which stores the event and hands back its
 * result. That order matters, because a fault is tied to the count that Begin has just raised.
 */
#include "support/fake_host.h"

#include "base/ascii_case.h"

namespace foliweld {

// An empty string stands for the root as current directory. Drives without an entry in this map
// are refused by CheckOpen.
FakeHost::FakeHost() { directories_['C'] = ""; }

// Builds the key of the file map. On drive C with "HELP" as its directory, "sub\b.txt" becomes
// "C:\HELP\SUB\B.TXT". Nothing is returned when the parts do not fit in DosComponents.
std::optional<std::string> FakeHost::Expand(std::string_view name) const {
  const DosName parsed = ParseDosName(name);
  const char drive = parsed.drive != 0 ? parsed.drive : current_drive_;
  DosComponents parts;
  if (!parsed.rooted) {
    // A drive without a directory is no failure here; the name is then built from its root.
    auto dir = directories_.find(drive);
    if (dir != directories_.end() && !parts.Add(dir->second)) return std::nullopt;
  }
  if (!parts.Add(parsed.path)) return std::nullopt;
  std::string full{drive, ':'};
  for (size_t i = 0; i < parts.count(); ++i) {
    full += '\\';
    for (char c : parts[i]) full += UpcaseAscii(c);
  }
  // The root keeps its backslash, "C:\", so that a full name always has the three leading
  // characters that DiskPathOf cuts off.
  if (parts.count() == 0) full += '\\';
  return full;
}

std::string FakeHost::FullName(std::string_view name) const {
  return Expand(name).value_or(std::string());
}

// Adding a name again replaces the contents and gives a new inode, as if another file had taken
// its place. Create, in contrast, keeps the inode of a file it empties.
void FakeHost::AddFile(std::string_view name, std::string_view contents) {
  File& file = files_[FullName(name)];
  file.contents = std::string(contents);
  file.inode = next_inode_++;
}

void FakeHost::AddDirectory(std::string_view name) {
  File& file = files_[FullName(name)];
  file.directory = true;
  file.inode = next_inode_++;
}

void FakeHost::RemoveFile(std::string_view name) { files_.erase(FullName(name)); }

// Looks for the exact key and does not go through Lookup, so a file that only matches by folding
// is not found.
bool FakeHost::HasFile(std::string_view name) const { return files_.count(FullName(name)) > 0; }

std::string FakeHost::FileContents(std::string_view name) const {
  auto file = files_.find(FullName(name));
  return file == files_.end() ? std::string() : file->second.contents;
}

// This table only feeds the answers of CountryUpcase. How Lookup folds names is set separately, by
// UseUpcaseTable.
void FakeHost::SetCountryUpcase(const uint8_t (&table)[38]) {
  country_ = std::vector<uint8_t>(table, table + 38);
}

void FakeHost::UseUpcaseTable(const uint8_t (&images)[38]) { fold_.UseNationalImages(images); }

// A full name as the fake's disk spells it: what follows "C:\", with "/" for "\".
static std::string DiskPathOf(std::string_view full) {
  // "C:\SUB\B.TXT" gives "SUB/B.TXT", and the root gives an empty path.
  std::string path(full.size() > 3 ? full.substr(3) : std::string_view());
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::map<std::string, FakeHost::File>::iterator FakeHost::Lookup(const std::string& full,
                                                                 bool* ambiguous) {
  const MatchChooser chooser(fold_, full);
  if (ambiguous != nullptr) *ambiguous = false;
  // The map finds a file whose name has the same bytes at once; once the chooser holds it final,
  // the files need not be offered one by one.
  auto best = files_.find(full);
  // This return leaves `ambiguous` false without counting other names that fold alike.
  if (best != files_.end() && chooser.Final(best->first)) return best;
  best = files_.end();
  std::string_view chosen;
  int folded = 0;
  for (auto file = files_.begin(); file != files_.end(); ++file) {
    if (fold_.Same(file->first, full)) ++folded;
    // `chosen` views the key of the best file so far and starts empty for the first comparison.
    // The map is not changed during the loop, so the view stays valid.
    if (chooser.Prefers(file->first, chosen)) {
      best = file;
      chosen = file->first;
    }
  }
  if (ambiguous != nullptr) *ambiguous = folded > 1;
  return best;
}

// Notes what an open or create made of its name (see LastResolution).
void FakeHost::NoteResolved(std::map<std::string, File>::iterator file, bool ambiguous) {
  resolved_path_ = file == files_.end() ? std::string() : DiskPathOf(file->first);
  resolved_ambiguous_ = ambiguous;
}

// --- Faults and the log -----------------------------------------------------------------------

void FakeHost::Fail(HostEvent::Kind kind, uint64_t k, uint16_t error) {
  if (kind == HostEvent::kHeapRequest) {
    heap_.RefuseRequest(k);
  } else {
    // `k` counts from now on: after 5 calls of a kind, a `k` of 2 strikes the seventh. Zero takes
    // the fault away.
    faults_[kind] = Fault{k == 0 ? 0 : counts_[kind] + k, error};
  }
}

uint64_t FakeHost::Count(HostEvent::Kind kind) const {
  return kind == HostEvent::kHeapRequest ? heap_.Requests() : counts_[kind];
}

HostEvent FakeHost::Begin(HostEvent::Kind kind, int handle) {
  ++counts_[kind];
  HostEvent event;
  event.kind = kind;
  event.heap_requests = heap_.Requests();
  event.handle = handle;
  auto open = handles_.find(handle);
  // Copies the name under which the handle was opened, so the event still names its file after the
  // handle is gone.
  if (open != handles_.end()) event.file = open->second.opened_as;
  return event;
}

bool FakeHost::Strikes(HostEvent::Kind kind) const {
  // Equality makes a fault strike once; later calls of that kind go through again.
  return faults_[kind].at != 0 && counts_[kind] == faults_[kind].at;
}

uint16_t FakeHost::Log(HostEvent event) {
  if (event.kind == HostEvent::kRead) read_sizes_.push_back(event.size);
  if (event.kind == HostEvent::kWrite) write_sizes_.push_back(event.size);
  // The event is moved into the log, so its result has to be read back from there.
  events_.push_back(std::move(event));
  return events_.back().result;
}

// --- Files ------------------------------------------------------------------------------------

uint16_t FakeHost::CheckOpen(std::string_view dos_name, const std::string& full) const {
  // The drive is checked apart from the name, since Expand accepts a drive it does not know. A
  // name that could not be expanded arrives here empty and gives the same error.
  const DosName parsed = ParseDosName(dos_name);
  if (parsed.drive != 0 && directories_.count(parsed.drive) == 0) return kErrPathNotFound;
  if (full.empty()) return kErrPathNotFound;
  auto fault = open_faults_.find(full);
  return fault == open_faults_.end() ? 0 : fault->second;
}

int FakeHost::NewHandle(const std::string& name, const std::string& opened_as) {
  // Handle numbers are not reused, so a closed one stays invalid.
  const int handle = next_handle_++;
  handles_[handle] = Handle{name, opened_as, 0};
  return handle;
}

bool FakeHost::ConsoleFile(FileIdentity* identity) {
  return !console_file_.empty() && FindIdentity(console_file_, identity);
}

uint16_t FakeHost::OpenRead(std::string_view dos_name, int* handle) {
  // Cleared first, so that an open refused early does not leave the previous call's resolution
  // behind.
  NoteResolved(files_.end(), false);
  HostEvent event = Begin(HostEvent::kOpenRead);
  event.given = std::string(dos_name);
  event.file = FullName(dos_name);
  // Refers into the event and must not be used once the event has been moved to Log.
  const std::string& full = event.file;
  event.result = Strikes(HostEvent::kOpenRead) ? faults_[HostEvent::kOpenRead].error
                                               : CheckOpen(dos_name, full);
  if (event.result != 0) return Log(std::move(event));
  // The file vanishes before the lookup, so the open that reaches the count already misses it:
  // with a count of 2 the first open succeeds and the second does not find that file. Opens of
  // other names are not counted.
  if (full == remove_on_open_.first && ++opens_[full] == remove_on_open_.second) {
    files_.erase(full);
  }
  bool ambiguous = false;
  auto file = Lookup(full, &ambiguous);
  NoteResolved(file, ambiguous);
  if (file == files_.end()) {
    event.result = kErrFileNotFound;
  } else if (file->second.directory) {
    event.result = kErrAccessDenied;
  } else {
    *handle = event.handle = NewHandle(file->first, full);
    last_opened_ = DiskPathOf(file->first);
  }
  return Log(std::move(event));
}

uint16_t FakeHost::Create(std::string_view dos_name, int, int* handle) {
  NoteResolved(files_.end(), false);
  HostEvent event = Begin(HostEvent::kCreate);
  event.given = std::string(dos_name);
  event.file = FullName(dos_name);
  const std::string& full = event.file;
  event.result =
      Strikes(HostEvent::kCreate) ? faults_[HostEvent::kCreate].error : CheckOpen(dos_name, full);
  if (event.result != 0) return Log(std::move(event));
  bool ambiguous = false;
  auto file = Lookup(full, &ambiguous);
  NoteResolved(file, ambiguous);
  if (file != files_.end() && file->second.directory) {
    event.result = kErrAccessDenied;
    return Log(std::move(event));
  }
  if (file == files_.end()) {
    // A new file is stored under the name asked for, while an existing one keeps its own key and
    // is only emptied.
    file = files_.emplace(full, File{}).first;
    file->second.inode = next_inode_++;
    // Noted again, because the note above recorded that no file was found.
    NoteResolved(file, false);
  } else {
    file->second.contents.clear();
  }
  *handle = event.handle = NewHandle(file->first, full);
  last_opened_ = DiskPathOf(file->first);
  return Log(std::move(event));
}

uint16_t FakeHost::Read(int handle, uint8_t* buffer, uint32_t size, uint32_t* got) {
  HostEvent event = Begin(HostEvent::kRead, handle);
  event.size = size;
  auto open = handles_.find(handle);
  // A struck read leaves the buffer, `got` and the position as they were, so a repeated read
  // continues at the same place.
  if (Strikes(HostEvent::kRead)) {
    event.result = faults_[HostEvent::kRead].error;
  } else if (open == handles_.end()) {
    event.result = kErrInvalidHandle;
  } else {
    auto file = files_.find(open->second.name);
    const std::string empty;
    const std::string& contents = file == files_.end() ? empty : file->second.contents;
    const size_t position = open->second.position;
    const size_t left = contents.size() > position ? contents.size() - position : 0;
    // At the end of the file this is 0, and the read reports zero bytes without an error.
    const size_t n = left < size ? left : size;
    contents.copy(reinterpret_cast<char*>(buffer), n, position);
    open->second.position += n;
    *got = static_cast<uint32_t>(n);
  }
  return Log(std::move(event));
}

uint16_t FakeHost::Write(int handle, const uint8_t* data, uint32_t size) {
  HostEvent event = Begin(HostEvent::kWrite, handle);
  event.size = size;
  event.bytes.assign(reinterpret_cast<const char*>(data), size);
  auto open = handles_.find(handle);
  if (open == handles_.end()) {
    event.result = kErrInvalidHandle;
    return Log(std::move(event));
  }
  // A file removed while open is written again under its name.
  std::string& contents = files_[open->second.name].contents;
  // A struck write adds nothing to the file, though the event logs the bytes that were offered.
  // Otherwise data goes to the end, whatever the handle's position.
  if (Strikes(HostEvent::kWrite)) {
    event.result = faults_[HostEvent::kWrite].error;
  } else {
    contents.append(event.bytes);
  }
  return Log(std::move(event));
}

// The handle is given up whether or not the close fails.
uint16_t FakeHost::Close(int handle) {
  HostEvent event = Begin(HostEvent::kClose, handle);
  // Has to follow Begin, which takes the file's name from this entry.
  handles_.erase(handle);
  if (Strikes(HostEvent::kClose)) event.result = faults_[HostEvent::kClose].error;
  return Log(std::move(event));
}

FileIdentity FakeHost::IdentityOf(int handle) {
  auto open = handles_.find(handle);
  if (open == handles_.end()) return FileIdentity{};
  auto file = files_.find(open->second.name);
  // The first number is the same for all files, so the inode alone tells them apart.
  return file == files_.end() ? FileIdentity{} : FileIdentity{1, file->second.inode};
}

bool FakeHost::FindCopyIdentity(std::string_view dos_name, FileIdentity* identity) {
  return FindIdentity(dos_name, identity);
}

bool FakeHost::FindIdentity(std::string_view dos_name, FileIdentity* identity) {
  const std::optional<std::string> full = Expand(dos_name);
  if (!full) return false;
  auto file = Lookup(*full);
  if (file == files_.end()) return false;
  *identity = FileIdentity{1, file->second.inode};
  return true;
}

// --- Drives, country, console, exit -----------------------------------------------------------

bool FakeHost::CurrentDirectory(uint8_t drive, char* dir, uint8_t* length) {
  // Drives are numbered from 1 for A: 3 plus 64 is 67, the letter C.
  auto found = directories_.find(static_cast<char>(drive + 64));
  if (found == directories_.end()) return false;
  // At most 64 bytes are copied and no terminator is added; the caller must go by `length`.
  size_t n = found->second.size() < 64 ? found->second.size() : 64;
  found->second.copy(dir, n);
  *length = static_cast<uint8_t>(n);
  return true;
}

bool FakeHost::CountryUpcase(uint8_t c, uint8_t* image) {
  HostEvent event = Begin(HostEvent::kCountryUpcase);
  event.bytes.assign(1, static_cast<char>(c));
  // The 38 entries cover 0x80 to 0xA5, so 0x81 reads entry 1. Without a table, outside that range
  // or on a struck call, `image` is left alone and the event logs a result of 1.
  const bool answered = !Strikes(HostEvent::kCountryUpcase) && country_ && c >= 0x80 && c <= 0xA5;
  if (answered) *image = (*country_)[c - 0x80];
  event.result = answered ? 0 : 1;
  Log(std::move(event));
  return answered;
}

uint16_t FakeHost::WriteStream(HostEvent::Kind kind, std::string& stream, const char* data,
                               size_t size) {
  HostEvent event = Begin(kind);
  event.size = static_cast<uint32_t>(size);
  event.bytes.assign(data, size);
  // A struck write leaves the stream unchanged, but its bytes are still in the log.
  if (Strikes(kind)) {
    event.result = faults_[kind].error;
  } else {
    stream.append(data, size);
  }
  return Log(std::move(event));
}

uint16_t FakeHost::WriteConsole(const char* data, size_t size) {
  return WriteStream(HostEvent::kConsole, console_, data, size);
}

uint16_t FakeHost::WriteError(const char* data, size_t size) {
  return WriteStream(HostEvent::kError, errors_, data, size);
}

// Throws instead of ending the process, so the code under test unwinds and the test can catch the
// exit code.
void FakeHost::Exit(uint8_t code) { throw ExitCalled{code}; }

}  // namespace foliweld
