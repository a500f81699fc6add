// A host for tests: files in memory, drives and current directories as the test sets them, a
// country mapping when asked for, and faults on demand (the k-th operation of a kind fails; a
// named file refuses to open). It records what the program did: every operation on files, the
// console, standard error and the country mapping in one log, every console byte, and the exit
// code (Exit throws ExitCalled). Names follow the host's name rules (host/dos_name.h), as on the
// Linux host.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dos_name.h"
#include "host/host.h"

namespace foliweld {

struct ExitCalled {
  uint8_t code;
};

// One operation of the program on the fake host, as the log keeps it.
struct HostEvent {
  // kHeapRequest is never logged (each event tells how many heap requests came before it); it
  // names the heap's requests where operations of a kind are counted or made to fail.
  enum Kind : uint8_t {
    kOpenRead,
    kCreate,
    kRead,
    kWrite,
    kClose,
    kConsole,
    kError,  // a write to standard error
    kCountryUpcase,
    kHeapRequest,
  };
  static constexpr int kKinds = kHeapRequest + 1;

  Kind kind = kConsole;
  std::string given;  // the name as the program handed it over (opens)
  std::string file;   // the full name of that name (opens) or of the handle's open; empty for none
  int handle = kNoHandle;
  uint32_t size = 0;    // bytes asked for (read) or handed over (the writes)
  std::string bytes;    // what a write carried; the character a country ask names
  uint16_t result = 0;  // 0, the error answered, or 1 for a country ask left without an answer
  uint64_t heap_requests = 0;  // heap requests made before the operation
};

// The faults that whole runs are swept and fuzzed with, each struck the k-th time its operation
// is made: the error that the failed operation answers, and the exit code of the run it stops.
struct FaultKind {
  const char* label;
  HostEvent::Kind operation;
  uint16_t error;  // none for a refused heap request, which gives no block
  uint8_t exit_code;
};

inline constexpr FaultKind kFaultKinds[] = {
    {"heap request", HostEvent::kHeapRequest, 0, 203},
    {"read", HostEvent::kRead, kErrReadFault, 30},
    {"write", HostEvent::kWrite, kErrDiskFull, 101},
    {"close", HostEvent::kClose, kErrWriteFault, 29},
    {"console write", HostEvent::kConsole, kErrWriteFault, 29},
};

// The fault of kFaultKinds that `operation` fails with. REQUIRES: there is one.
constexpr const FaultKind& FaultKindOf(HostEvent::Kind operation) {
  const FaultKind* found = nullptr;
  for (const FaultKind& fault : kFaultKinds) {
    if (fault.operation == operation) found = &fault;
  }
  return *found;
}

class FakeHost : public Host {
 public:
  FakeHost();

  // Files are kept under their full DOS name, upper case, as ExpandPath forms it
  // ("C:\DOCS\HELP.TXT"); names given relative or in lower case are taken the same way. Once the
  // program's upper-case table is in use, a name that no file has matches the first file, in
  // byte order, whose name folds through it to the same.
  void AddFile(std::string_view name, std::string_view contents);
  void AddDirectory(std::string_view name);
  void RemoveFile(std::string_view name);
  bool HasFile(std::string_view name) const;
  std::string FileContents(std::string_view name) const;
  // Empty for a name of more components than a name may have, which reaches no file.
  std::string FullName(std::string_view name) const;

  // Drives: the current drive, and a current directory for each drive that exists.
  void SetCurrentDrive(char drive) { current_drive_ = drive; }
  void SetDirectory(char drive, std::string_view dir) { directories_[drive] = std::string(dir); }
  void SetCountryUpcase(const uint8_t (&table)[38]);

  // Faults: the k-th operation of `kind` from now (1 = the next) fails with `error` (a refused
  // heap request gives no block; a country ask, no answer). One fault of each kind is armed at a
  // time.
  void Fail(HostEvent::Kind kind, uint64_t k, uint16_t error);
  void Inject(const FaultKind& fault, uint64_t k) { Fail(fault.operation, k, fault.error); }
  void FailRead(uint64_t k, uint16_t error = FaultKindOf(HostEvent::kRead).error) {
    Fail(HostEvent::kRead, k, error);
  }
  void FailWrite(uint64_t k, uint16_t error = FaultKindOf(HostEvent::kWrite).error) {
    Fail(HostEvent::kWrite, k, error);
  }
  void FailClose(uint64_t k, uint16_t error = FaultKindOf(HostEvent::kClose).error) {
    Fail(HostEvent::kClose, k, error);
  }
  void FailConsole(uint64_t k, uint16_t error = FaultKindOf(HostEvent::kConsole).error) {
    Fail(HostEvent::kConsole, k, error);
  }
  void FailOpen(std::string_view name, uint16_t error) { open_faults_[FullName(name)] = error; }
  // Removes `name` when it is opened for reading the `k`-th time.
  void RemoveOnOpen(std::string_view name, int k) { remove_on_open_ = {FullName(name), k}; }
  void SetTerminal(bool terminal) { terminal_ = terminal; }
  // A terminal that takes no erase to the end of the line (TERM=dumb).
  void SetDumbTerminal() { terminal_erases_ = false; }
  void SetErrorTerminal(bool terminal) { error_terminal_ = terminal; }
  // Standard output is the file `name` (a regular file of the fake, by its identity).
  void SetConsoleFile(std::string_view name) { console_file_ = FullName(name); }

  // What the program did, in order. Count is how many operations of a kind it has made, the
  // failed ones too.
  const std::vector<HostEvent>& events() const { return events_; }
  uint64_t Count(HostEvent::Kind kind) const;
  const std::string& console() const { return console_; }
  const std::string& errors() const { return errors_; }
  // The sizes of the reads and the writes of the log.
  const std::vector<uint32_t>& read_sizes() const { return read_sizes_; }
  const std::vector<uint32_t>& write_sizes() const { return write_sizes_; }
  int open_files() const { return static_cast<int>(handles_.size()); }

  uint16_t OpenRead(std::string_view dos_name, int* handle) override;
  uint16_t Create(std::string_view dos_name, int like_handle, int* handle) override;
  uint16_t Read(int handle, uint8_t* buffer, uint32_t size, uint32_t* got) override;
  uint16_t Write(int handle, const uint8_t* data, uint32_t size) override;
  uint16_t Close(int handle) override;
  FileIdentity IdentityOf(int handle) override;
  bool FindIdentity(std::string_view dos_name, FileIdentity* identity) override;
  bool FindCopyIdentity(std::string_view dos_name, FileIdentity* identity) override;
  // The file's full name without "C:\", "/" between its components: the fake's files are spelt
  // on its disk as they are kept.
  std::string_view PathOfLastOpen() override { return last_opened_; }
  Resolution LastResolution() override { return Resolution{resolved_path_, resolved_ambiguous_}; }

  char CurrentDrive() override { return current_drive_; }
  bool CurrentDirectory(uint8_t drive, char* dir, uint8_t* length) override;
  bool CountryUpcase(uint8_t c, uint8_t* image) override;
  void UseUpcaseTable(const uint8_t (&images)[38]) override;

  Heap& heap() override { return heap_; }

  uint16_t WriteConsole(const char* data, size_t size) override;
  bool ConsoleIsTerminal() override { return terminal_; }
  bool TerminalErases() override { return terminal_erases_; }
  bool ConsoleFile(FileIdentity* identity) override;
  uint16_t WriteError(const char* data, size_t size) override;
  bool ErrorIsTerminal() override { return error_terminal_; }
  [[noreturn]] void Exit(uint8_t code) override;

 private:
  struct Fault {
    uint64_t at = 0;  // the count of its kind at which it strikes; 0 when none is armed
    uint16_t error = 0;
  };
  struct File {
    std::string contents;
    uint64_t inode;
    bool directory = false;
  };
  struct Handle {
    std::string name;       // the file it reaches
    std::string opened_as;  // the full name it was opened by
    size_t position = 0;
  };

  // The full name of `name`; none when it has no place.
  std::optional<std::string> Expand(std::string_view name) const;
  // The file that a full name reaches, by the rule above; files_.end() when none. *ambiguous (when
  // asked) tells whether no file has the name's bytes and two or more fold to it.
  std::map<std::string, File>::iterator Lookup(const std::string& full, bool* ambiguous = nullptr);
  void NoteResolved(std::map<std::string, File>::iterator file, bool ambiguous);
  // The first checks of an open or a create: an error for a name that reaches no drive, has no
  // place or is made to fail; 0 to go on.
  uint16_t CheckOpen(std::string_view dos_name, const std::string& full) const;
  int NewHandle(const std::string& name, const std::string& opened_as);
  // An event for an operation of `kind` just begun, which it counts; whether that operation is
  // the one its kind's fault strikes.
  HostEvent Begin(HostEvent::Kind kind, int handle = kNoHandle);
  bool Strikes(HostEvent::Kind kind) const;
  // A write of `kind` to standard output or standard error, kept in `stream` unless it fails.
  uint16_t WriteStream(HostEvent::Kind kind, std::string& stream, const char* data, size_t size);
  uint16_t Log(HostEvent event);

  std::map<std::string, File> files_;
  std::map<int, Handle> handles_;
  int next_handle_ = 5;
  uint64_t next_inode_ = 1;
  char current_drive_ = 'C';
  std::map<char, std::string> directories_;
  std::optional<std::vector<uint8_t>> country_;
  NameFold fold_;
  Heap heap_;
  std::string console_;
  std::string errors_;
  std::vector<HostEvent> events_;
  std::vector<uint32_t> read_sizes_;
  std::vector<uint32_t> write_sizes_;
  uint64_t counts_[HostEvent::kKinds] = {};
  Fault faults_[HostEvent::kKinds];
  std::string last_opened_;
  std::string resolved_path_;
  bool resolved_ambiguous_ = false;
  std::string console_file_;
  std::map<std::string, uint16_t> open_faults_;
  std::pair<std::string, int> remove_on_open_;
  std::map<std::string, int> opens_;
  bool terminal_ = false;
  bool terminal_erases_ = true;
  bool error_terminal_ = false;
};

}  // namespace foliweld
