// Runs one fuzz target's harness once over every seed input and every kept regression input, so
// that the ordinary test suite replays what the fuzzers start from and what they once found. A
// target without seeds fails: a broken seed path must not go unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// Every regular file under `dir` (none when it does not exist), in a stable order.
std::vector<fs::path> files_under(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The seed folders the build lists for this target, one a line.
std::vector<fs::path> seed_dirs() {
  std::ifstream in(ZB_FUZZ_SEED_LIST);
  std::vector<fs::path> dirs;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) dirs.emplace_back(line);
  return dirs;
}

void replay(const fs::path& file) {
  SCOPED_TRACE(file.string());
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "can't read " << file;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
}

TEST(ZB_FUZZ_SUITE, ReplaysEverySeed) {
  const auto dirs = seed_dirs();
  ASSERT_FALSE(dirs.empty()) << "no seed folders listed in " << ZB_FUZZ_SEED_LIST;
  for (const auto& dir : dirs) {
    const auto files = files_under(dir);
    EXPECT_FALSE(files.empty()) << "no seed files in " << dir;
    for (const auto& file : files) replay(file);
  }
}

TEST(ZB_FUZZ_SUITE, ReplaysEveryKeptFinding) {
  for (const auto& file : files_under(ZB_FUZZ_REGRESSION_DIR)) replay(file);
}

}  // namespace
