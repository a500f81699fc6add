#include "files/text_file.h"

#include <cstring>
#include <string>

#include "runtime/heap_policy.h"
#include "runtime/runtime.h"

namespace foliweld {

static constexpr CodeLocation kAttachCheck{kTextFileSegment, 0x0001};

void SetFileName(Runtime& runtime, TextFile& file, std::string_view name) {
  file.runtime = &runtime;
  file.name = name;
  file.mode = TextFile::Mode::kClosed;
  file.buffer = file.builtin;
  file.block = kNoBlock;
  file.size = sizeof file.builtin;
  file.position = 0;
  file.end = 0;
  file.lines_read = 0;
  file.path.Clear();
  file.ambiguous_name = false;
  file.warn_cut_lines = false;
}

void AttachTextBuffer(TextFile& file, int32_t size) {
  if (size > 65531) size = 65531;
  size -= size % static_cast<int32_t>(kTextBufferGranule);
  if (size <= 0) return;
  HeapRef block = AllocateBlock(*file.runtime, static_cast<uint32_t>(size));
  if (block == kNoBlock) return;
  file.block = block;
  file.buffer = file.runtime->heap().At(block);
  file.size = static_cast<uint32_t>(size);
  file.position = 0;
  file.end = 0;
  file.runtime->CheckIo(kAttachCheck);
}

void ReleaseTextBuffer(TextFile& file) {
  if (file.block == kNoBlock) return;
  ReleaseBlock(*file.runtime, file.block, file.size);
  file.block = kNoBlock;
  file.buffer = file.builtin;
  file.size = sizeof file.builtin;
}

static void Open(TextFile& file, TextFile::Mode mode, const TextFile* like) {
  Runtime& runtime = *file.runtime;
  if (runtime.IoStatus != 0) return;
  Host& host = runtime.host();
  const int like_handle = like != nullptr ? like->handle : kNoHandle;
  uint16_t error = mode == TextFile::Mode::kReading
                       ? host.OpenRead(file.name, &file.handle)
                       : host.Create(file.name, like_handle, &file.handle);
  file.position = 0;
  file.end = 0;
  file.lines_read = 0;
  file.at_start = mode == TextFile::Mode::kReading;
  const Host::Resolution resolved = host.LastResolution();
  file.path = resolved.path;
  file.ambiguous_name = resolved.ambiguous;
  if (error != 0) {
    runtime.FailIo(error, {}, false);  // the caller reports a failed open with its own message
    return;
  }
  file.mode = mode;
}

void OpenTextRead(TextFile& file) { Open(file, TextFile::Mode::kReading, nullptr); }
void CreateTextWrite(TextFile& file, const TextFile* like) {
  Open(file, TextFile::Mode::kWriting, like);
}

void WarnIfNameAmbiguous(TextFile& file, const FilePlace& place, bool copy) {
  if (!file.ambiguous_name) return;
  Runtime& runtime = *file.runtime;
  std::string what = "'";
  what += file.name.View();
  what += "' matches more than one file; '";
  what += runtime.ShownPath(file.path, copy);
  what += "' is used";
  runtime.Warn(place, what);
}

// The UTF-8 byte order mark that some editors write at the start of a text file.
static constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

static bool StartsWithByteOrderMark(const TextFile& file) {
  return file.end >= sizeof kByteOrderMark &&
         std::memcmp(file.buffer, kByteOrderMark, sizeof kByteOrderMark) == 0;
}

// Refills an empty read buffer; false at the physical end or on a failed read. A byte order mark
// at the very start of the file is passed over, as if absent.
static bool Fill(TextFile& file) {
  Runtime& runtime = *file.runtime;
  while (file.position >= file.end) {
    file.position = 0;
    file.end = 0;
    if (runtime.IoStatus != 0 || file.mode != TextFile::Mode::kReading) return false;
    uint32_t got = 0;
    uint16_t error = runtime.host().Read(file.handle, file.buffer, file.size, &got);
    if (error != 0) {
      runtime.FailIo(error, file.path, false);
      return false;
    }
    file.end = got;
    if (got == 0) return false;
    if (file.at_start) {
      file.at_start = false;
      if (StartsWithByteOrderMark(file)) file.position = sizeof kByteOrderMark;
    }
  }
  return true;
}

bool AtEndOfText(TextFile& file) {
  if (!Fill(file)) return true;
  return file.buffer[file.position] == kCtrlZ;
}

// How many of the next n bytes of the buffer come before a line end or a Ctrl-Z: n when neither is
// among them.
static uint32_t FindLineStop(const TextFile& file, uint32_t n) {
  return FindLineStop(file.buffer + file.position, n);
}

[[gnu::cold]] static void WarnCutLine(const TextFile& file) {
  file.runtime->Warn({file.path, false, file.lines_read}, "line longer than 255 characters cut");
}

// ReadTextLine for a line that does not lie whole in the buffer: one that runs on over a buffer
// fill or past kMaxLineLength characters, or ends at a Ctrl-Z or at the physical end.
static void ReadLineInParts(TextFile& file, Text& line) {
  int length = 0;
  // Copy characters until a line stop, the physical end or kMaxLineLength characters.
  while (Fill(file)) {
    uint32_t available = file.end - file.position;
    uint32_t room = static_cast<uint32_t>(kMaxLineLength - length);
    uint32_t scan = available < room ? available : room;
    uint32_t n = FindLineStop(file, scan);
    std::memcpy(line.Data() + length, file.buffer + file.position, n);
    length += static_cast<int>(n);
    file.position += n;
    if (n < scan || length == kMaxLineLength) break;
  }
  line.SetLength(length);
  // Skip the rest of the line: up to a line end (consumed: a LF, or a CR with a LF after it) or a
  // Ctrl-Z (kept).
  bool first = true;
  while (Fill(file)) {
    uint8_t stop = file.buffer[file.position];
    if (!IsLineEnd(stop)) {  // not yet at the line end: a line of over kMaxLineLength
      if (first && stop != kCtrlZ && file.warn_cut_lines) WarnCutLine(file);
      first = false;
      file.position += FindLineStop(file, file.end - file.position);
      if (file.position == file.end) continue;
      stop = file.buffer[file.position];
      if (stop == kCtrlZ) return;
    }
    ++file.position;  // the CR or the LF
    if (stop == kCr && Fill(file) && file.buffer[file.position] == kLf) ++file.position;
    return;
  }
}

void ReadTextLine(TextFile& file, Text& line) {
  ++file.lines_read;
  // Nearly every line lies whole in the buffer, its line end and the byte after it included.
  if (file.position < file.end) {
    uint32_t scan = file.end - file.position - 1;  // room for the byte after a CR
    if (scan > kMaxLineLength) scan = kMaxLineLength;
    uint32_t n = FindLineStop(file, scan);
    const uint8_t* p = file.buffer + file.position;
    if (n < scan && IsLineEnd(p[n])) {
      // memmove, not memcpy: g++ expands a memcpy of at most kMaxLineLength bytes into "rep movs",
      // which is slow for lines this short.
      std::memmove(line.Data(), p, n);
      line.SetLength(static_cast<int>(n));
      file.position += n + (p[n] == kCr && p[n + 1] == kLf ? 2 : 1);
      return;
    }
  }
  ReadLineInParts(file, line);
}

// Writes the whole buffer, or what it holds at close.
static void FlushBuffer(TextFile& file) {
  Runtime& runtime = *file.runtime;
  uint32_t n = file.position;
  file.position = 0;
  if (n == 0 || runtime.IoStatus != 0) return;
  uint16_t error = runtime.host().Write(file.handle, file.buffer, n);
  if (error != 0) runtime.FailIo(error, file.path, true);
}

void WriteText(TextFile& file, std::string_view text) {
  if (file.runtime->IoStatus != 0 || file.mode != TextFile::Mode::kWriting) return;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    uint32_t room = file.size - file.position;
    uint32_t n = left < room ? static_cast<uint32_t>(left) : room;
    std::memcpy(file.buffer + file.position, p, n);
    file.position += n;
    p += n;
    left -= n;
    if (file.position == file.size) {
      FlushBuffer(file);
      if (file.runtime->IoStatus != 0) return;
    }
  }
}

void WriteLine(TextFile& file, std::string_view line) {
  uint32_t n = static_cast<uint32_t>(line.size());
  uint32_t room = file.size - file.position;
  if (room <= n + kLineEnd.size() || file.runtime->IoStatus != 0 ||
      file.mode != TextFile::Mode::kWriting) {
    WriteText(file, line);
    WriteLineEnd(file);
    return;
  }
  // The line and its end fit with room to spare: the buffer does not fill, nothing is written.
  uint8_t* out = file.buffer + file.position;
  std::memmove(out, line.data(), n);  // not memcpy, which g++ expands into "rep movs" here
  file.position += n + PutLineEnd(out + n);
}

void WriteLineEnd(TextFile& file) { WriteText(file, kLineEnd); }

void CloseTextFile(TextFile& file) {
  if (file.mode == TextFile::Mode::kClosed) return;
  Runtime& runtime = *file.runtime;
  if (file.mode == TextFile::Mode::kWriting) FlushBuffer(file);
  uint16_t error = runtime.host().Close(file.handle);
  if (error != 0 && runtime.IoStatus == 0) {
    runtime.FailIo(error, file.path, file.mode == TextFile::Mode::kWriting);
  }
  file.mode = TextFile::Mode::kClosed;
  file.handle = -1;
  file.position = 0;
  file.end = 0;
}

}  // namespace foliweld
