// Mach-O files, thin and fat, load with the segments, symbols and entry point the LLVM tools
// read from the same file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "platform_queries.h"
#include "readobj_oracle.h"
#include "temp_files.h"
#include "view_fixture.h"
#include "view_queries.h"

using namespace BinaryNinja;

namespace {

uint32_t protection_flags(const std::string& prot) {  // "r-x"
  return (prot.find('r') != std::string::npos ? 4 : 0) | (prot.find('w') != std::string::npos ? 2 : 0) |
         (prot.find('x') != std::string::npos ? 1 : 0);
}

// The view's segments and their bytes agree with the thin file `thin` (which may be a slice of
// the file the view was loaded from).
void expect_segments_match(BinaryView* view, const std::string& thin) {
  const auto segs = test_views::segments(view);
  const auto bytes = test_views::read_bytes(thin);
  size_t mapped = 0;
  for (const auto& s : test_views::readobj_blocks(test_views::readobj("--macho-segment", thin), "Segment")) {
    if (s.get("initprot") == "---" || s.number("vmsize") == 0) continue;
    ++mapped;
    const auto* seg = test_views::find_segment(segs, s.number("vmaddr"));
    ASSERT_NE(seg, nullptr) << thin << " " << s.get("Name");
    EXPECT_EQ(seg->length, s.number("vmsize")) << s.get("Name");
    EXPECT_EQ(seg->data_length, std::min(s.number("filesize"), s.number("vmsize"))) << s.get("Name");
    EXPECT_EQ(seg->flags, protection_flags(s.get("initprot"))) << s.get("Name");
    const uint64_t off = s.number("fileoff");
    const size_t n = std::min<uint64_t>(64, s.number("filesize"));
    const std::vector<uint8_t> expected(bytes.begin() + off, bytes.begin() + off + n);
    EXPECT_EQ(view->ReadBuffer(seg->start, n), expected) << s.get("Name");
  }
  EXPECT_EQ(segs.size(), mapped) << thin;
}

void expect_symbols_match(BinaryView* view, const std::string& thin) {
  size_t checked = 0;
  for (const auto& s : test_views::readobj_blocks(test_views::readobj("--symbols", thin), "Symbol")) {
    if (s.number("Type") != 0xe) continue;  // defined in a section
    const std::string raw = s.text("Name");
    auto found = view->GetSymbolsByRawName(raw);
    ASSERT_EQ(found.size(), 1u) << thin << " " << raw;
    EXPECT_EQ(found[0]->GetAddress(), s.number("Value")) << raw;
    EXPECT_EQ(found[0]->GetBinding(), s.has_word("Extern") ? GlobalBinding : LocalBinding) << raw;
    if (s.text("Section") == "__text") {
      EXPECT_EQ(found[0]->GetType(), FunctionSymbol) << raw;
    }
    if (s.text("Section") == "__data") {
      EXPECT_EQ(found[0]->GetType(), DataSymbol) << raw;
    }
    // C names lose the leading underscore in the short and full names, not in the raw name.
    if (raw.size() > 1 && raw[0] == '_') {
      EXPECT_EQ(found[0]->GetShortName(), raw.substr(1));
    }
    ++checked;
  }
  EXPECT_GE(checked, 4u) << thin;
}

TEST(MachOLoader, ThinFilesAgreeWithReadobj) {
  const std::pair<const char*, const char*> files[] = {
      {"libsample-x86_64.dylib", "mac-x86_64"},
      {"libsample-arm64.dylib", "mac-aarch64"},
      {"sample-macho-x86_64", "mac-x86_64"},
  };
  for (const auto& [file, platform] : files) {
    const std::string path = zbtest::fixture_path("views", file);
    auto view = test_views::load(path);
    ASSERT_TRUE(view) << path;
    EXPECT_EQ(view->GetTypeName(), "Mach-O");
    EXPECT_EQ(test_views::platform_name(view), platform);
    EXPECT_EQ(view->GetAddressSize(), 8u);
    expect_segments_match(view, path);
    expect_symbols_match(view, path);
  }
}

TEST(MachOLoader, ExecutableEntryPointComesFromItsMainCommand) {
  const std::string path = zbtest::fixture_path("views", "sample-macho-x86_64");
  auto view = test_views::load(path);
  ASSERT_TRUE(view);
  const std::string headers = test_views::run_command(std::string(LLVM_OBJDUMP) + " --macho --private-headers '" + path + "'");
  std::istringstream in(headers);
  std::string word;
  uint64_t entryoff = 0;
  while (in >> word)
    if (word == "entryoff") in >> entryoff;
  ASSERT_NE(entryoff, 0u);
  uint64_t text = 0;
  for (const auto& s : test_views::readobj_blocks(test_views::readobj("--macho-segment", path), "Segment"))
    if (s.get("Name") == "__TEXT") text = s.number("vmaddr");
  EXPECT_EQ(view->GetEntryPoint(), text + entryoff);
  EXPECT_EQ(view->GetImageBase(), text);
}

TEST(MachOLoader, FatFileLoadsTheFirstSliceOrTheNamedArchitecture) {
  const std::string fat = zbtest::fixture_path("views", "libsample-fat.dylib");
  {
    auto view = test_views::load(fat);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetTypeName(), "Mach-O");
    EXPECT_EQ(test_views::arch_name(view), "x86_64");  // llvm-lipo -archs lists x86_64 first
    EXPECT_EQ(view->GetFile()->GetOriginalFilename(), fat);
    expect_segments_match(view, zbtest::fixture_path("views", "libsample-x86_64.dylib"));
  }
  for (const char* key : {"loader.arch", "loader.architecture"}) {
    auto view = test_views::load(fat, std::string(R"({")") + key + R"(": "aarch64"})");
    ASSERT_TRUE(view);
    EXPECT_EQ(test_views::platform_name(view), "mac-aarch64") << key;
    expect_segments_match(view, zbtest::fixture_path("views", "libsample-arm64.dylib"));
    expect_symbols_match(view, zbtest::fixture_path("views", "libsample-arm64.dylib"));
  }
  // No slice of the asked architecture: the file still opens, as raw data.
  auto view = test_views::load(fat, R"({"loader.arch": "ppc"})");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetTypeName(), "Raw");
}

}  // namespace
