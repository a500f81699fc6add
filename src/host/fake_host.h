// A host for tests: files in memory, drives and current directories as the test sets them, a
// country mapping when asked for, and faults on demand (the k-th read, write, close or console
// write fails; a named file refuses to open). It records what the program did: every console
// byte, the size of every read and write, and the exit code (Exit throws ExitCalled).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace foliweld {

struct ExitCalled {
  uint8_t code;
};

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
  std::string FullName(std::string_view name) const;

  // Drives: the current drive, and a current directory for each drive that exists.
  void SetCurrentDrive(char drive) { current_drive_ = drive; }
  void SetDirectory(char drive, std::string_view dir) { directories_[drive] = std::string(dir); }
  void SetCountryUpcase(const uint8_t (&table)[38]);

  // Faults: the k-th call from now (1 = the next) fails with `error`.
  void FailRead(uint64_t k, uint16_t error = kErrReadFault) { read_fault_ = {reads_ + k, error}; }
  void FailWrite(uint64_t k, uint16_t error = kErrDiskFull) { write_fault_ = {writes_ + k, error}; }
  void FailClose(uint64_t k, uint16_t error = kErrWriteFault) {
    close_fault_ = {closes_ + k, error};
  }
  void FailConsole(uint64_t k, uint16_t error = kErrWriteFault) {
    console_fault_ = {console_writes_ + k, error};
  }
  void FailOpen(std::string_view name, uint16_t error) { open_faults_[FullName(name)] = error; }
  // Removes `name` when it is opened for reading the `k`-th time.
  void RemoveOnOpen(std::string_view name, int k) { remove_on_open_ = {FullName(name), k}; }
  void SetTerminal(bool terminal) { terminal_ = terminal; }

  const std::string& console() const { return console_; }
  const std::string& errors() const { return errors_; }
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

  char CurrentDrive() override { return current_drive_; }
  bool CurrentDirectory(uint8_t drive, char* dir, uint8_t* length) override;
  bool CountryUpcase(uint8_t c, uint8_t* image) override;
  void UseUpcaseTable(const uint8_t (&images)[38]) override;

  Heap& heap() override { return heap_; }

  uint16_t WriteConsole(const char* data, size_t size) override;
  bool ConsoleIsTerminal() override { return terminal_; }
  uint16_t WriteError(const char* data, size_t size) override;
  [[noreturn]] void Exit(uint8_t code) override;

 private:
  struct Fault {
    uint64_t at = 0;
    uint16_t error = 0;
  };
  struct File {
    std::string contents;
    uint64_t inode;
    bool directory = false;
  };
  struct Handle {
    std::string name;
    size_t position = 0;
  };
  static bool Hits(const Fault& fault, uint64_t count) {
    return fault.at != 0 && count == fault.at;
  }
  // The file that a full name reaches, by the rule above; files_.end() when none.
  std::map<std::string, File>::iterator Lookup(const std::string& full);

  std::map<std::string, File> files_;
  std::map<int, Handle> handles_;
  int next_handle_ = 5;
  uint64_t next_inode_ = 1;
  char current_drive_ = 'C';
  std::map<char, std::string> directories_;
  std::optional<std::vector<uint8_t>> country_;
  std::optional<std::vector<uint8_t>> upcase_;  // the program's table, once in use
  Heap heap_;
  std::string console_;
  std::string errors_;
  std::vector<uint32_t> read_sizes_;
  std::vector<uint32_t> write_sizes_;
  uint64_t reads_ = 0, writes_ = 0, closes_ = 0, console_writes_ = 0;
  Fault read_fault_, write_fault_, close_fault_, console_fault_;
  std::map<std::string, uint16_t> open_faults_;
  std::pair<std::string, int> remove_on_open_;
  std::map<std::string, int> opens_;
  bool terminal_ = false;
};

}  // namespace foliweld
