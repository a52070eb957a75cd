#pragma once
// Shared helpers of the type-parser, type-library and database tests.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "binaryninjaapi.h"

namespace tldb_test {

// A fresh temporary directory, removed with everything in it at the end of the test.
class TempDir {
public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("host_tldb_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path(const std::string& name) const { return (path_ / name).string(); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
    return path(name);
  }
  // Every entry of the directory (to see that nothing was left behind).
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
    return out;
  }
  const std::filesystem::path& root() const { return path_; }

private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects host-log messages of warning level and above while alive.
class LogCapture {
public:
  LogCapture() {
    listener_.context = this;
    listener_.log = [](void* ctxt, size_t, BNLogLevel level, const char* msg, const char*) {
      auto* self = static_cast<LogCapture*>(ctxt);
      if (level < WarningLog) return;
      std::lock_guard lock(self->mutex_);
      self->messages_.emplace_back(msg ? msg : "");
    };
    BNRegisterLogListener(&listener_);
  }
  ~LogCapture() { BNUnregisterLogListener(&listener_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string all() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& m : messages_) out += m + "\n";
    return out;
  }

private:
  BNLogListener listener_{};
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

}  // namespace tldb_test
