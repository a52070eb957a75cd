#pragma once
// Files written by a test into a fresh temporary directory, removed afterwards.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files.h"

namespace test_views {

using zbtest::read_bytes;

class TempDir {
public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("host_views_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    return zbtest::write_bytes(path_, name, bytes);
  }
  std::string path(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

}  // namespace test_views
