// Text files read line by line and written with CR LF, with the program's rules: a line ends at
// CR, LF or CR LF (files written on DOS and on Linux alike), a line longer than kMaxLineLength
// characters is cut, a Ctrl-Z ends the text, and a UTF-8 byte order mark (EF BB BF) at the very
// start of a file read is passed over as if absent (the first line is still line 1). A file works
// through its built-in 128-byte buffer or a larger heap block (AttachTextBuffer); the operating
// system is reached one whole buffer at a time, and a copy is written only when its buffer is full
// and at close.
//
// Error convention: a failed operation leaves its DOS error number in Runtime::IoStatus. While it
// is set, no open, read or write reaches the host: lines already in a read buffer are still read,
// text written is dropped, and a close still closes the file. Callers test opens themselves
// (TakeIoStatus) and follow every other operation with CheckIo.
//
// Calling order: SetFileName, optionally AttachTextBuffer, OpenTextRead or CreateTextWrite,
// reads or writes, CloseTextFile, ReleaseTextBuffer.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/heap.h"
#include "files/line_ends.h"
#include "runtime/file_place.h"
#include "text/bounded_string.h"

namespace foliweld {

class Runtime;

// The built-in buffer of every text file, and the granule of the buffers that AttachTextBuffer
// gives: their sizes are whole multiples of it.
inline constexpr uint32_t kBuiltinBufferSize = 128;
inline constexpr uint32_t kTextBufferGranule = 512;

struct TextFile {
  enum class Mode { kClosed, kReading, kWriting };

  Runtime* runtime = nullptr;
  Name name;
  Mode mode = Mode::kClosed;
  int handle = -1;
  uint8_t* buffer = builtin;
  HeapRef block = kNoBlock;  // the attached heap block, if any
  uint32_t size = sizeof builtin;
  uint32_t position = 0;  // next byte to read or write
  uint32_t end = 0;       // number of valid bytes read into the buffer
  // Lines taken from the file since it was opened, by ReadTextLine and by the copy of whole
  // lines: the number of the line last taken, counted from 1. It never wraps.
  uint32_t lines_read = 0;
  bool at_start = false;  // open for reading and nothing read yet (see the byte order mark)
  uint8_t builtin[kBuiltinBufferSize] = {};
  // The file's path on disk from the start directory (a copy's from the copies' directory), as
  // the host found it at the open (no longer than the file's name); after an open that failed,
  // the path its name reached, if any.
  Name path;
  // The open or create reached the file only by folding its name, among two or more entries
  // that fold alike (Host::LastResolution): the caller warns of it.
  bool ambiguous_name = false;
  // Whether ReadTextLine reports each line that it cuts (Runtime::Warn, with path and
  // lines_read): the reader sets it after the open; SetFileName clears it.
  bool warn_cut_lines = false;

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
};

// Names a closed file (the first 79 characters of name) and gives it its built-in buffer.
void SetFileName(Runtime& runtime, TextFile& file, std::string_view name);
// Gives the file a heap buffer of `size` bytes (at most 65531, rounded down to a multiple of
// 512) when memory allows; otherwise the built-in buffer stays. REQUIRES: the file is closed.
void AttachTextBuffer(TextFile& file, int32_t size);
// Frees an attached buffer. REQUIRES: the file is closed.
void ReleaseTextBuffer(TextFile& file);

void OpenTextRead(TextFile& file);
// A new file takes the read and write permissions of `like`, an open file, when one is given.
void CreateTextWrite(TextFile& file, const TextFile* like = nullptr);
// After an open or create, whether it succeeded or not: when it reached the file only by folding
// among several entries (ambiguous_name), writes "PLACE: warning: 'NAME' matches more than one
// file; 'FOUND' is used" on standard error, NAME being the file's DOS name and FOUND the path it
// reached as the user names it (copy: the file is a copy).
void WarnIfNameAmbiguous(TextFile& file, const FilePlace& place, bool copy);

// True when no line is left: the physical end, or a Ctrl-Z next.
bool AtEndOfText(TextFile& file);
// Reads one line (at most kMaxLineLength characters, the rest dropped, and reported when
// warn_cut_lines is set) and moves past its line end.
void ReadTextLine(TextFile& file, Text& line);

void WriteText(TextFile& file, std::string_view text);
void WriteLineEnd(TextFile& file);
// WriteText of line, then WriteLineEnd.
void WriteLine(TextFile& file, std::string_view line);
// Writes out what an output file still holds, then closes; the mode is closed either way.
void CloseTextFile(TextFile& file);

}  // namespace foliweld
