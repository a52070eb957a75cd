#include "fuzz_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "binaryninjaapi.h"

namespace zbfuzz {

namespace {

std::filesystem::path make_input_dir() {
  std::error_code ec;
  std::filesystem::path base = "/dev/shm";
  if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
  auto dir = base / ("zb-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

const std::filesystem::path& input_dir() {
  static const std::filesystem::path dir = [] {
    auto made = make_input_dir();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(input_dir(), ec);
    });
    return made;
  }();
  return dir;
}

class SilentListener : public BinaryNinja::LogListener {
public:
  void OnLogMessage(size_t, BNLogLevel, const std::string&, const std::string&) override {}
  BNLogLevel GetLogLevel() override { return AlertLog; }
};

}  // namespace

std::string write_input(const uint8_t* data, size_t size, const std::string& name) {
  const std::string path = (input_dir() / name).string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) throw std::runtime_error("can't write the fuzz input " + path);
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  if (std::fclose(out) != 0 || !written) throw std::runtime_error("can't write the fuzz input " + path);
  return path;
}

void quiet_host_log() {
  static SilentListener* listener = [] {
    auto* l = new SilentListener();
    BinaryNinja::LogListener::RegisterLogListener(l);
    return l;
  }();
  (void)listener;
}

}  // namespace zbfuzz
