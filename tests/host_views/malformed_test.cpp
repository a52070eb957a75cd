// Truncated and corrupted executables never crash or hang the loaders: each opens as a view of
// its format or as raw data, or gives no view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_files.h"
#include "view_fixture.h"
#include "view_queries.h"

using namespace BinaryNinja;

namespace {

const char* const kFixtures[] = {
    "libsample-x86_64.so", "sample-x86_64",     "libsample-armv7.so",  "libsample-android-aarch64.so",
    "sample-x86_64.dll",   "sample-aarch64.dll", "sample-i686.dll",     "sample-x86_64.obj",
    "sample-aarch64.obj",  "libsample-arm64.dylib", "libsample-fat.dylib", "sample-macho-x86_64",
};

// Touches what a caller of a freshly loaded view would read.
void exercise(BinaryView* view) {
  for (const auto& seg : test_views::segments(view)) {
    view->ReadBuffer(seg.start, 16);
    view->ReadBuffer(seg.start + seg.length - 1, 16);
  }
  for (const auto& sym : view->GetSymbols()) {
    (void)sym->GetFullName();
    view->GetRelocationsAt(sym->GetAddress());
  }
  (void)test_views::sections(view);
}

void load_variant(const test_views::TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                  const std::string& expected_type) {
  const std::string path = dir.write(name, bytes);
  auto view = test_views::load(path);
  if (!view) return;
  const std::string type = view->GetTypeName();
  EXPECT_TRUE(type == expected_type || type == "Raw") << name << " opened as " << type;
  exercise(view);
}

std::string type_of(const std::string& path) {
  auto view = test_views::load(path);
  return view ? view->GetTypeName() : "";
}

TEST(MalformedFiles, TruncatedFixturesLoadAsTheirFormatOrRaw) {
  test_views::TempDir dir;
  for (const char* name : kFixtures) {
    const std::string path = zbtest::fixture_path("views", name);
    const auto bytes = test_views::read_bytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    const std::string type = type_of(path);
    std::vector<size_t> cuts;
    for (size_t n = 0; n < 160 && n < bytes.size(); n += 5) cuts.push_back(n);  // inside the headers
    for (size_t k = 1; k < 24; ++k) cuts.push_back(bytes.size() * k / 24);
    for (size_t cut : cuts)
      load_variant(dir, "cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), type);
  }
}

TEST(MalformedFiles, CorruptedFixturesLoadAsTheirFormatOrRaw) {
  test_views::TempDir dir;
  uint64_t state = 0x9e3779b97f4a7c15ull;  // fixed seed: the same corruptions every run
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (const char* name : kFixtures) {
    const std::string path = zbtest::fixture_path("views", name);
    const auto bytes = test_views::read_bytes(path);
    const std::string type = type_of(path);
    for (int round = 0; round < 48; ++round) {
      auto copy = bytes;
      // Mostly header and table bytes (the first 1 KiB), sometimes anywhere; values that make
      // sizes and offsets huge are the interesting ones.
      for (int i = 0; i < 4; ++i) {
        const size_t limit = (round % 3 == 0) ? copy.size() : std::min<size_t>(copy.size(), 1024);
        const size_t at = next() % limit;
        const uint8_t values[] = {0xff, 0x00, 0x7f, 0x80, static_cast<uint8_t>(next())};
        copy[at] = values[next() % 5];
      }
      load_variant(dir, "corrupt", copy, type);
    }
  }
}

}  // namespace
