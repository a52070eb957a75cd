// File-format detection of a view's original file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "binaryninja/file_format.hpp"
#include "binaryninjaapi.h"
#include "files.h"
#include "raw_view.h"

namespace {

std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes) {
  return zbtest::write_bytes(std::filesystem::path(ZB_BINARY_DIR) / "support_formats_files", name, bytes);
}

// A view whose bytes have nothing to do with its original file: detection must not look at them.
class DetachedView : public support_formats_test::RawView {
public:
  explicit DetachedView(const std::string& original)
      : RawView({0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, original) {}
};

size_t open_descriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

std::vector<uint8_t> shared_cache_header(const char* magic) {
  std::vector<uint8_t> bytes(0x200, 0);
  std::copy(magic, magic + 16, bytes.begin());
  return bytes;
}

TEST(FileFormat, CodesOfEachFormat) {
  struct Case {
    std::string path;
    int code;
  };
  const std::vector<Case> cases = {
      {zbtest::fixture_path("elf", "android-aarch64.so"), 1},
      {zbtest::fixture_path("elf", "linux-x86_64-exe"), 1},
      {zbtest::fixture_path("elf", "linux-x86_64.o"), 1},
      {zbtest::fixture_path("pe", "library_x86_64.dll"), 2},
      {zbtest::fixture_path("pe", "dep_i686.dll"), 2},
      {zbtest::fixture_path("macho", "main_x86_64"), 3},
      {zbtest::fixture_path("macho", "main_fat"), 3},
      {zbtest::fixture_path("macho", "libdep_fat.dylib"), 3},
      {zbtest::fixture_path("coff", "library_x86_64.obj"), 4},
      {zbtest::fixture_path("coff", "library_aarch64.obj"), 4},
      {write_temp("cache_arm64", shared_cache_header("dyld_v1   arm64\0")), 5},
      {write_temp("cache_x86_64", shared_cache_header("dyld_v1  x86_64\0")), 5},
      {write_temp("not_a_cache", shared_cache_header("dyld_v1   pdp11\0")), 0},
      {write_temp("text", {'h', 'e', 'l', 'l', 'o', '\n'}), 0},
      {write_temp("empty", {}), 0},
      {std::string(ZB_BINARY_DIR) + "/no/such/file", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(c.code == 0 || std::filesystem::exists(c.path));
    DetachedView view(c.path);
    const size_t before = open_descriptors();
    EXPECT_EQ(binaryninja::get_file_format(view.view()), c.code);
    EXPECT_EQ(open_descriptors(), before);  // every probe and the stream closed their file
  }
}

// The answer depends on the original file only: not on the view's bytes, edited or not.
TEST(FileFormat, ViewBytesDoNotMatter) {
  DetachedView view(zbtest::fixture_path("pe", "library_aarch64.dll"));
  EXPECT_EQ(binaryninja::get_file_format(view.view()), 2);
  const uint8_t junk[4] = {0xde, 0xad, 0xbe, 0xef};
  ASSERT_EQ(BNWriteViewData(view.view().GetObject(), 0, junk, sizeof junk), sizeof junk);
  EXPECT_EQ(binaryninja::get_file_format(view.view()), 2);

  // The same bytes as an original file that no probe knows: unknown, though the view's bytes
  // start like an ELF file.
  DetachedView data(write_temp("data.bin", {1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(binaryninja::get_file_format(data.view()), 0);
}

}  // namespace
