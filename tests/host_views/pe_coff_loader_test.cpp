// PE images and COFF objects load with the layout, exports, imports and symbols llvm-readobj
// reads from the same file.
#include <gtest/gtest.h>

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

struct PeCase {
  const char* file;
  const char* platform;
  size_t address_size;
};

const PeCase kDlls[] = {
    {"sample-x86_64.dll", "windows-x86_64", 8},
    {"sample-aarch64.dll", "windows-aarch64", 8},
    {"sample-i686.dll", "windows-x86", 4},
};

uint32_t section_flags(uint64_t characteristics) {
  return ((characteristics & 0x20000000) ? 1 : 0) | ((characteristics & 0x80000000) ? 2 : 0) |
         ((characteristics & 0x40000000) ? 4 : 0);
}

TEST(PeLoader, LayoutAgreesWithReadobj) {
  for (const auto& c : kDlls) {
    const std::string path = zbtest::fixture_path("views", c.file);
    auto view = test_views::load(path);
    ASSERT_TRUE(view) << path;
    EXPECT_EQ(view->GetTypeName(), "PE");
    EXPECT_EQ(test_views::platform_name(view), c.platform);
    EXPECT_EQ(view->GetAddressSize(), c.address_size);
    const auto header = test_views::readobj_blocks(test_views::readobj("--file-headers", path), "ImageOptionalHeader");
    ASSERT_EQ(header.size(), 1u) << path;
    const uint64_t base = header[0].number("ImageBase");
    EXPECT_EQ(view->GetImageBase(), base);
    EXPECT_EQ(view->GetEntryPoint(), base + header[0].number("AddressOfEntryPoint"));

    const auto segs = test_views::segments(view);
    const auto sections = test_views::readobj_blocks(test_views::readobj("--sections", path), "Section");
    ASSERT_FALSE(sections.empty());
    for (const auto& s : sections) {
      const uint64_t start = base + s.number("VirtualAddress");
      const auto* seg = test_views::find_segment(segs, start);
      ASSERT_NE(seg, nullptr) << path << " " << s.text("Name");
      const uint64_t length = s.number("VirtualSize") ? s.number("VirtualSize") : s.number("RawDataSize");
      EXPECT_EQ(seg->length, length) << s.text("Name");
      EXPECT_EQ(seg->data_offset, s.number("PointerToRawData")) << s.text("Name");
      EXPECT_EQ(seg->data_length, std::min(length, s.number("RawDataSize"))) << s.text("Name");
      EXPECT_EQ(seg->flags, section_flags(s.number("Characteristics"))) << s.text("Name");
    }
  }
}

TEST(PeLoader, ExportsAndImportSlotsAreSymbols) {
  for (const auto& c : kDlls) {
    const std::string path = zbtest::fixture_path("views", c.file);
    auto view = test_views::load(path);
    ASSERT_TRUE(view) << path;
    const uint64_t base = view->GetImageBase();
    size_t exports = 0;
    for (const auto& e : test_views::readobj_blocks(test_views::readobj("--coff-exports", path), "Export")) {
      const std::string name = e.get("Name");
      if (name.empty()) continue;
      ++exports;
      auto found = view->GetSymbolsByRawName(name);
      ASSERT_EQ(found.size(), 1u) << path << " " << name;
      EXPECT_EQ(found[0]->GetAddress(), base + e.number("RVA")) << name;
      EXPECT_EQ(found[0]->GetType(), name == "exported_value" ? DataSymbol : FunctionSymbol) << name;
      EXPECT_EQ(found[0]->GetBinding(), GlobalBinding);
      EXPECT_EQ(found[0]->GetOrdinal(), e.number("Ordinal")) << name;
    }
    EXPECT_EQ(exports, 3u) << path;

    size_t imports = 0;
    for (const auto& imp : test_views::readobj_blocks(test_views::readobj("--coff-imports", path), "Import")) {
      uint64_t slot = base + imp.number("ImportAddressTableRVA");
      for (const auto& entry : imp.all("Symbol")) {
        const std::string name = entry.substr(0, entry.rfind(" ("));
        auto sym = view->GetSymbolByAddress(slot, NameSpace());
        ASSERT_TRUE(sym) << path << " " << name;
        EXPECT_EQ(sym->GetRawName(), name);
        EXPECT_EQ(sym->GetType(), ImportAddressSymbol);
        slot += c.address_size;
        ++imports;
      }
    }
    EXPECT_EQ(imports, 1u) << path;
  }
}

TEST(CoffLoader, ExternalSymbolsPointAtTheirBytes) {
  const std::pair<const char*, const char*> objects[] = {
      {"sample-x86_64.obj", "windows-x86_64"},
      {"sample-aarch64.obj", "windows-aarch64"},
      {"sample-i686.obj", "windows-x86"},
  };
  for (const auto& [file, platform] : objects) {
    const std::string path = zbtest::fixture_path("views", file);
    auto view = test_views::load(path);
    ASSERT_TRUE(view) << path;
    EXPECT_EQ(view->GetTypeName(), "COFF");
    EXPECT_EQ(test_views::platform_name(view), platform);
    const auto bytes = test_views::read_bytes(path);
    const auto sections = test_views::readobj_blocks(test_views::readobj("--sections", path), "Section");
    size_t checked = 0;
    for (const auto& s : test_views::readobj_blocks(test_views::readobj("--symbols", path), "Symbol")) {
      const std::string section = s.get("Section");  // ".text (1)"
      const auto open = section.rfind('(');
      const uint64_t number = open == std::string::npos ? 0 : std::strtoull(section.c_str() + open + 1, nullptr, 10);
      if (s.text("StorageClass") != "External" || number == 0 || number > sections.size()) continue;
      const auto& sec = sections[number - 1];
      if (sec.number("RawDataSize") == 0) continue;
      const std::string name = s.text("Name");
      auto found = view->GetSymbolsByRawName(name);
      ASSERT_EQ(found.size(), 1u) << path << " " << name;
      EXPECT_EQ(found[0]->GetBinding(), GlobalBinding);
      const uint64_t offset = sec.number("PointerToRawData") + s.number("Value");
      const size_t n = std::min<uint64_t>(4, sec.number("RawDataSize") - s.number("Value"));
      const std::vector<uint8_t> expected(bytes.begin() + offset, bytes.begin() + offset + n);
      EXPECT_EQ(view->ReadBuffer(found[0]->GetAddress(), n), expected) << path << " " << name;
      ++checked;
    }
    EXPECT_GE(checked, 4u) << path;  // add_numbers, use_external, entry_point, exported_value...
  }
}

}  // namespace

namespace {

TEST(PeLoader, FunctionTypedAutoSymbolMakesAFunction) {
  auto view = test_views::load(zbtest::fixture_path("views", "sample-x86_64.dll"));
  ASSERT_TRUE(view);
  auto exports = view->GetSymbolsByRawName("use_external");
  ASSERT_EQ(exports.size(), 1u);
  const uint64_t address = exports[0]->GetAddress();
  BNPlatform* platform = BNGetDefaultPlatform(view->GetObject());
  ASSERT_NE(platform, nullptr);
  BNFunction* before = BNGetAnalysisFunction(view->GetObject(), platform, address);
  EXPECT_EQ(before, nullptr);  // loaded without analysis

  Ref<Type> fn = Type::FunctionType(Type::VoidType(), Confidence<Ref<CallingConvention>>(nullptr, 0), {});
  Ref<Symbol> sym = new Symbol(FunctionSymbol, "use_external_again", address);
  ASSERT_TRUE(view->DefineAutoSymbolAndVariableOrFunction(nullptr, sym, fn));
  BNFunction* after = BNGetAnalysisFunction(view->GetObject(), platform, address);
  EXPECT_NE(after, nullptr);
  BNFreeFunction(after);
  DataVariable var;
  EXPECT_FALSE(view->GetDataVariableAtAddress(address, var));
}

}  // namespace
