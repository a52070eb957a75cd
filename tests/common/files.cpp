#include "files.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace zbtest {

std::string fixture_path(const std::string& area, const std::string& name) {
  return std::string(ZB_FIXTURE_DIR) + "/" + area + "/" + name;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string write_bytes(const std::filesystem::path& dir, const std::string& name,
                        const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(dir);
  const auto path = (dir / name).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string file_test_name(const ::testing::TestParamInfo<std::string>& param) {
  std::string name = param.param.substr(param.param.find_last_of('/') + 1);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace zbtest
