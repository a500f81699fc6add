#include "host/fake_host.h"

#include <gtest/gtest.h>

#include <string>

namespace foliweld {
namespace {

// Opens name and reads all of it: its contents, or "error N".
std::string ReadVia(FakeHost& host, const std::string& name) {
  int handle = -1;
  uint16_t error = host.OpenRead(name, &handle);
  if (error != 0) return "error " + std::to_string(error);
  std::string contents;
  uint8_t buffer[64];
  uint32_t got = 0;
  while (host.Read(handle, buffer, sizeof buffer, &got) == 0 && got > 0) {
    contents.append(reinterpret_cast<char*>(buffer), got);
  }
  host.Close(handle);
  return contents;
}

// The fake matches national letters as the real host does, so that runs on it reach the files
// that a run on the disk would.
TEST(FakeHostTest, NationalLettersMatchThroughTheProgramsTable) {
  FakeHost host;
  host.AddFile(
      "\x81"
      "BER.TXT",
      "u-umlaut");
  host.AddFile("\x8EX.TXT", "capital");
  host.AddFile("\xA0X.TXT", "other");
  uint8_t images[38];
  for (int k = 0; k < 38; ++k) images[k] = static_cast<uint8_t>(0x80 + k);
  images[0x81 - 0x80] = 0x9A;
  images[0x84 - 0x80] = 0x8E;
  images[0xA0 - 0x80] = 0x8E;
  struct Case {
    std::string name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"\x9A"
       "BER.TXT",
       "error 2", "u-umlaut"},
      {"c:\\\x81"
       "ber.txt",
       "u-umlaut", "u-umlaut"},
      {"\xA0X.TXT", "other", "other"},      // the same bytes win
      {"\x84X.TXT", "error 2", "capital"},  // else the first match in byte order
  };
  for (bool table : {false, true}) {
    if (table) host.UseUpcaseTable(images);
    for (const Case& c : cases) {
      SCOPED_TRACE((table ? "with the table: " : "without it: ") + c.name);
      EXPECT_EQ(table ? c.after : c.before, ReadVia(host, c.name));
    }
  }
  FileIdentity found;
  EXPECT_TRUE(host.FindIdentity("\x84X.TXT", &found));
  // A create reaches the file that matches; a new one is kept under the name as given.
  int handle = -1;
  ASSERT_EQ(0, host.Create("\x9A"
                           "BER.TXT",
                           kNoHandle, &handle));
  EXPECT_EQ(0, host.Close(handle));
  EXPECT_EQ("", host.FileContents("\x81"
                                  "BER.TXT"));
  EXPECT_FALSE(
      host.HasFile("\x9A"
                   "BER.TXT"));
  ASSERT_EQ(0, host.Create("\x9A"
                           "BER.NEW",
                           kNoHandle, &handle));
  EXPECT_EQ(0, host.Close(handle));
  EXPECT_TRUE(
      host.HasFile("\x9A"
                   "BER.NEW"));
}

}  // namespace
}  // namespace foliweld
