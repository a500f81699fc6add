// Files of any bytes read as text through each buffer the program uses (the built-in 128 bytes,
// 16384 and 32768), held against a plain model of the line rules: a UTF-8 byte order mark at the
// very start is passed over, a line ends at CR, LF or CR LF, is cut to 255 characters, and a Ctrl-Z
// ends the text. Reading must end, ask the host for whole
// buffers, give the same lines through every buffer, and the lines written back through the same
// buffer must make a file of exactly those lines with CR LF, written in whole buffers. A copy
// that takes lines whole where it can (refusing those that begin with the input's first byte)
// must make the same file, in the same writes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/text_file.h"
#include "files/whole_lines.h"
#include "fuzz_check.h"
#include "runtime/runtime.h"
#include "support/fake_host.h"

namespace {

std::vector<std::string> ModelLines(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t stop = bytes.find_first_of("\r\n", at);
    size_t end = stop == std::string_view::npos ? bytes.size() : stop;
    lines.emplace_back(bytes.substr(at, end - at < 255 ? end - at : 255));
    at = end;
    if (at < bytes.size()) {
      ++at;  // the CR or the LF
      if (bytes[at - 1] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
    }
  }
  return lines;
}

void ReadAndWriteBack(foliweld::FakeHost& host, std::string_view bytes, int32_t buffer,
                      const std::vector<std::string>& expected) {
  foliweld::Runtime runtime(host);
  size_t reads_before = host.read_sizes().size();
  size_t writes_before = host.write_sizes().size();
  uint32_t size = buffer == 0 ? 128 : static_cast<uint32_t>(buffer);

  foliweld::TextFile in;
  foliweld::SetFileName(runtime, in, "IN.TXT");
  if (buffer != 0) foliweld::AttachTextBuffer(in, buffer);
  FUZZ_CHECK(in.size == size);
  foliweld::OpenTextRead(in);
  FUZZ_CHECK(runtime.IoStatus == 0);

  std::vector<std::string> lines;
  foliweld::Text line;
  while (!foliweld::AtEndOfText(in)) {
    foliweld::ReadTextLine(in, line);
    FUZZ_CHECK(line.Length() <= 255);
    FUZZ_CHECK(line.View().find_first_of("\r\n") == std::string_view::npos);
    FUZZ_CHECK(line.View().find('\x1a') == std::string_view::npos);
    lines.emplace_back(line.View());
    FUZZ_CHECK(lines.size() <= bytes.size());  // every line read takes at least one byte
  }
  FUZZ_CHECK(foliweld::AtEndOfText(in));
  foliweld::CloseTextFile(in);
  foliweld::ReleaseTextBuffer(in);
  FUZZ_CHECK(runtime.IoStatus == 0);
  FUZZ_CHECK(lines == expected);
  for (size_t i = reads_before; i < host.read_sizes().size(); ++i) {
    FUZZ_CHECK(host.read_sizes()[i] == size);
  }

  foliweld::TextFile out;
  foliweld::SetFileName(runtime, out, "OUT.NEW");
  if (buffer != 0) foliweld::AttachTextBuffer(out, buffer);
  foliweld::CreateTextWrite(out);
  std::string written;
  for (const std::string& l : lines) {
    foliweld::WriteText(out, l);
    foliweld::WriteLineEnd(out);
    written += l + "\r\n";
  }
  foliweld::CloseTextFile(out);
  foliweld::ReleaseTextBuffer(out);
  FUZZ_CHECK(runtime.IoStatus == 0);
  FUZZ_CHECK(host.FileContents("OUT.NEW") == written);
  const std::vector<uint32_t>& writes = host.write_sizes();
  for (size_t i = writes_before; i + 1 < writes.size(); ++i) FUZZ_CHECK(writes[i] == size);
  FUZZ_CHECK(host.heap().FreeBytes() == foliweld::kHeapBudget);
}

void CopyThrough(foliweld::FakeHost& host, std::string_view bytes, int32_t buffer,
                 const std::vector<std::string>& expected) {
  foliweld::Runtime runtime(host);
  foliweld::TextFile in;
  foliweld::TextFile out;
  foliweld::SetFileName(runtime, in, "IN.TXT");
  foliweld::SetFileName(runtime, out, "COPY.NEW");
  if (buffer != 0) {
    foliweld::AttachTextBuffer(in, buffer);
    foliweld::AttachTextBuffer(out, buffer);
  }
  foliweld::OpenTextRead(in);
  foliweld::CreateTextWrite(out);
  const char refused = bytes.empty() ? ';' : bytes[0];
  auto keep = [refused](std::string_view line) { return line.empty() || line[0] != refused; };
  size_t writes_before = host.write_sizes().size();
  std::string copied;
  size_t lines = 0;
  for (uint32_t most = 1;; most = most % 150 + 7) {
    uint32_t whole = foliweld::CopyWholeLines(in, out, most, keep);
    FUZZ_CHECK(whole <= most);
    for (uint32_t i = 0; i < whole; ++i) {
      FUZZ_CHECK(lines < expected.size());
      copied += expected[lines++] + "\r\n";
    }
    if (foliweld::AtEndOfText(in)) break;
    foliweld::Text line;
    foliweld::ReadTextLine(in, line);
    foliweld::WriteLine(out, line);
    FUZZ_CHECK(lines < expected.size() && line.View() == expected[lines]);
    copied += expected[lines++] + "\r\n";
  }
  foliweld::CloseTextFile(in);
  foliweld::CloseTextFile(out);
  foliweld::ReleaseTextBuffer(in);
  foliweld::ReleaseTextBuffer(out);
  FUZZ_CHECK(runtime.IoStatus == 0);
  FUZZ_CHECK(lines == expected.size());
  FUZZ_CHECK(host.FileContents("COPY.NEW") == copied);
  uint32_t size = buffer == 0 ? 128 : static_cast<uint32_t>(buffer);
  const std::vector<uint32_t>& writes = host.write_sizes();
  for (size_t i = writes_before; i + 1 < writes.size(); ++i) FUZZ_CHECK(writes[i] == size);
  FUZZ_CHECK(host.heap().FreeBytes() == foliweld::kHeapBudget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> expected = ModelLines(bytes);
  foliweld::FakeHost host;
  host.AddFile("IN.TXT", bytes);
  for (int32_t buffer : {0, 16384, 32768}) {
    ReadAndWriteBack(host, bytes, buffer, expected);
    CopyThrough(host, bytes, buffer, expected);
  }
  return 0;
}
