// What the tests of the Linux host and the Linux system share: a temporary directory holding
// "start", the directory in which the host is started (its drive C:), with files put and read
// there directly and through the host.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "host/linux/linux_host.h"

namespace foliweld {

namespace fs = std::filesystem;

// A temporary directory holding "start", the directory in which the host is started (its drive
// C:), so that files can be put beside the start directory too, where no DOS name may reach.
class LinuxTreeTest : public ::testing::Test {
 protected:
  LinuxTreeTest() {
    std::string pattern = (fs::temp_directory_path() / "linuxhost-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    outside_ = pattern;
    start_ = outside_ / "start";
    fs::create_directory(start_);
    StartHost();
  }
  // A new host in the start directory, which finds it as it is now.
  void StartHost() {
    host_.reset();
    const fs::path previous = fs::current_path();
    fs::current_path(start_);
    host_ = std::make_unique<LinuxHost>();
    fs::current_path(previous);
  }
  ~LinuxTreeTest() override {
    host_.reset();
    fs::remove_all(outside_);
  }

  static void PutAt(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }
  static std::string GetAt(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void Put(const std::string& name, const std::string& contents) { PutAt(start_ / name, contents); }
  std::string Get(const std::string& name) { return GetAt(start_ / name); }
  // The names of the entries of a directory below the start directory.
  std::set<std::string> Entries(const std::string& dir = "") {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(start_ / dir)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Opens dos_name and reads all of it: its contents, or "error N".
  std::string ReadVia(const std::string& dos_name) {
    int handle = -1;
    uint16_t error = host_->OpenRead(dos_name, &handle);
    if (error != 0) return "error " + std::to_string(error);
    std::string contents;
    uint8_t buffer[100];
    uint32_t got = 0;
    while ((error = host_->Read(handle, buffer, sizeof buffer, &got)) == 0 && got > 0) {
      contents.append(reinterpret_cast<char*>(buffer), got);
    }
    EXPECT_EQ(0, host_->Close(handle));
    return error == 0 ? contents : "read error " + std::to_string(error);
  }
  // Creates dos_name and writes contents into it; answers the first error, 0 when none.
  uint16_t WriteVia(const std::string& dos_name, const std::string& contents) {
    int handle = -1;
    uint16_t error = host_->Create(dos_name, kNoHandle, &handle);
    if (error != 0) return error;
    error = host_->Write(handle, reinterpret_cast<const uint8_t*>(contents.data()),
                         static_cast<uint32_t>(contents.size()));
    uint16_t closed = host_->Close(handle);
    return error != 0 ? error : closed;
  }

  fs::path outside_;
  fs::path start_;
  std::unique_ptr<LinuxHost> host_;
};

}  // namespace foliweld
