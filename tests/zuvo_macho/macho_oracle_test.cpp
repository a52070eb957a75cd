// The Mach-O parser against llvm-readobj / llvm-objdump on files linked by ld64.lld and joined
// by llvm-lipo.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <string>

#include "files.h"
#include "readobj_tree.h"
#include "zuvo/coff.hpp"
#include "zuvo/macho.hpp"
#include "zuvo/pe.hpp"

namespace {

using namespace ZUVO;
using zbtest::Node;
using zbtest::num;

using zbtest::read_bytes;

class MachOThin : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    path_ = zbtest::fixture_path("macho", GetParam());
    ASSERT_TRUE(std::filesystem::exists(path_));
    auto fat = MachO::Parser::parse(path_, MachO::ParserConfig::deep());
    ASSERT_TRUE(fat);
    ASSERT_EQ(fat->size(), 1u);
    bin_ = fat->take(0);
    ASSERT_TRUE(bin_);
  }
  std::string path_;
  std::unique_ptr<MachO::Binary> bin_;
};

TEST_P(MachOThin, ProbesAsMachOOnly) {
  EXPECT_TRUE(MachO::is_macho(path_));
  EXPECT_FALSE(PE::is_pe(path_));
  EXPECT_FALSE(COFF::is_coff(path_));
  EXPECT_EQ(bin_->format(), Binary::FORMATS::MACHO);
}

TEST_P(MachOThin, HeaderSegmentsAndSectionsMatchReadobj) {
  Node o = zbtest::readobj(LLVM_READOBJ, "--file-headers --macho-segment --sections", path_);
  const Node* h = o.child("MachHeader");
  ASSERT_TRUE(h);
  const auto& hdr = bin_->header();
  EXPECT_EQ(hdr.magic, num(*h, "Magic"));
  EXPECT_TRUE(hdr.is_64);
  EXPECT_FALSE(hdr.is_big_endian);
  EXPECT_EQ(uint64_t(uint32_t(hdr.cpu_type)), num(*h, "CpuType"));
  // The oracle shows the subtype without its capability bits (the top byte).
  EXPECT_EQ(hdr.cpu_subtype & 0x00FFFFFFu, num(*h, "CpuSubType"));
  EXPECT_EQ(uint64_t(hdr.file_type), num(*h, "FileType"));
  EXPECT_EQ(hdr.nb_cmds, num(*h, "NumOfLoadCommands"));
  EXPECT_EQ(hdr.sizeof_cmds, num(*h, "SizeOfLoadCommands"));
  EXPECT_EQ(hdr.flags, zbtest::number(h->child("Flags")->header));
  EXPECT_EQ(bin_->commands().size(), hdr.nb_cmds);

  auto segments = o.children_named("Segment");
  ASSERT_EQ(segments.size(), bin_->segments().size());
  for (size_t i = 0; i < segments.size(); ++i) {
    const Node& s = *segments[i];
    const auto& ours = bin_->segments()[i];
    SCOPED_TRACE(ours.name);
    EXPECT_EQ(ours.name, *s.get("Name"));
    EXPECT_EQ(ours.virtual_address, num(s, "vmaddr"));
    EXPECT_EQ(ours.virtual_size, num(s, "vmsize"));
    EXPECT_EQ(ours.file_offset, num(s, "fileoff"));
    EXPECT_EQ(ours.file_size, num(s, "filesize"));
    EXPECT_EQ(ours.nb_sections, num(s, "nsects"));
    EXPECT_EQ(ours.sections.size(), ours.nb_sections);
    EXPECT_EQ(ours.flags, num(s, "flags"));
    const std::string prot = *s.get("initprot");
    EXPECT_EQ((ours.init_protection & 1) != 0, prot[0] == 'r');
    EXPECT_EQ((ours.init_protection & 2) != 0, prot[1] == 'w');
    EXPECT_EQ((ours.init_protection & 4) != 0, prot[2] == 'x');
  }
  if (const MachO::SegmentCommand* text = bin_->get_segment("__TEXT")) {
    EXPECT_EQ(bin_->imagebase(), text->virtual_address);
  }

  auto sections = o.child("Sections")->children_named("Section");
  auto ours = bin_->sections();
  ASSERT_EQ(sections.size(), ours.size());
  for (size_t i = 0; i < sections.size(); ++i) {
    const Node& s = *sections[i];
    const MachO::Section& sec = *ours[i];
    SCOPED_TRACE(sec.name);
    EXPECT_EQ(sec.name, zbtest::text_of(*s.get("Name")));
    EXPECT_EQ(sec.segment_name, zbtest::text_of(*s.get("Segment")));
    EXPECT_EQ(sec.address, num(s, "Address"));
    EXPECT_EQ(sec.size, num(s, "Size"));
    EXPECT_EQ(sec.offset, num(s, "Offset"));
    EXPECT_EQ(sec.alignment, num(s, "Alignment"));
    EXPECT_EQ(sec.relocation_offset, num(s, "RelocationOffset"));
    EXPECT_EQ(sec.numberof_relocations, num(s, "RelocationCount"));
    EXPECT_EQ(sec.flags & 0xFF, num(s, "Type"));
    // The oracle shows the attribute bits shifted down past the type byte.
    EXPECT_EQ(sec.flags >> 8, zbtest::number(s.child("Attributes")->header));
    EXPECT_EQ(sec.reserved1, num(s, "Reserved1"));
    EXPECT_EQ(sec.reserved2, num(s, "Reserved2"));
    EXPECT_EQ(sec.reserved3, num(s, "Reserved3"));
    EXPECT_EQ(bin_->get_section(sec.segment_name, sec.name), &sec);
  }
}

TEST_P(MachOThin, SymbolsLibrariesAndEntryMatchTools) {
  Node o = zbtest::readobj(LLVM_READOBJ, "--symbols --needed-libs", path_);
  auto symbols = o.child("Symbols")->children_named("Symbol");
  ASSERT_EQ(symbols.size(), bin_->symbols().size());
  uint64_t main_address = 0;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const Node& s = *symbols[i];
    const MachO::Symbol& sym = bin_->symbols()[i];
    SCOPED_TRACE(sym.name);
    EXPECT_EQ(sym.name, zbtest::text_of(*s.get("Name")));
    EXPECT_EQ(sym.value, num(s, "Value"));
    EXPECT_EQ(sym.kind(), num(s, "Type"));
    EXPECT_EQ(sym.numberof_sections, num(s, "Section"));
    EXPECT_EQ(sym.is_external(), std::find(s.items.begin(), s.items.end(), "Extern") != s.items.end());
    EXPECT_EQ(sym.description & 0xFFF8, zbtest::number(s.child("Flags")->header).value_or(0) & 0xFFF8);
    if (sym.name == "_main") main_address = sym.value;
  }

  // The oracle lists the library names sorted, the file's own install name among them.
  const Node* libs = o.child("NeededLibraries");
  std::vector<std::string> names;
  for (const auto& lib : bin_->libraries()) names.push_back(lib.name);
  if (bin_->id_dylib()) names.push_back(bin_->id_dylib()->name);
  std::vector<std::string> expected = libs ? libs->items : std::vector<std::string>{};
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  // The entry point is where _main lies; llvm-objdump shows LC_MAIN's entryoff.
  if (bin_->header().file_type == MachO::Header::FILE_TYPE::EXECUTE) {
    ASSERT_TRUE(bin_->main_command());
    const std::string text = zbtest::run_command(std::string(LLVM_OBJDUMP) + " --macho --private-headers '" + path_ + "'");
    const size_t at = text.find("entryoff ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bin_->main_command()->entrypoint, std::stoull(text.substr(at + 9)));
    EXPECT_NE(main_address, 0u);
    EXPECT_EQ(bin_->entrypoint(), main_address);
    EXPECT_TRUE(bin_->has_entrypoint());
    EXPECT_EQ(bin_->dylinker(), "/usr/lib/dyld");
    ASSERT_EQ(bin_->rpaths().size(), 1u);
    EXPECT_EQ(bin_->rpaths()[0], "@loader_path");
  }
  if (bin_->header().file_type == MachO::Header::FILE_TYPE::DYLIB) {
    ASSERT_TRUE(bin_->id_dylib());
    EXPECT_EQ(bin_->id_dylib()->name, "@rpath/libdep.dylib");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MachOThin,
                         ::testing::Values("main_x86_64", "main_arm64", "main_x86_64.o", "main_arm64.o",
                                           "libdep_x86_64.dylib", "libdep_arm64.dylib"),
                         zbtest::file_test_name);

TEST(MachOFat, SlicesAreTheThinFilesAndTakeMovesThemOut) {
  for (const char* base : {"main", "libdep"}) {
    const std::string fat_path = zbtest::fixture_path("macho", base + std::string(std::string(base) == "main" ? "_fat" : "_fat.dylib"));
    const std::string suffix = std::string(base) == "main" ? "" : ".dylib";
    SCOPED_TRACE(fat_path);
    ASSERT_TRUE(MachO::is_macho(fat_path));
    auto fat = MachO::Parser::parse(fat_path, MachO::ParserConfig::deep());
    ASSERT_TRUE(fat);
    ASSERT_EQ(fat->size(), 2u);
    const auto bytes = read_bytes(fat_path);
    for (size_t i = 0; i < 2; ++i) {
      const MachO::Binary* slice = fat->at(i);
      ASSERT_TRUE(slice);
      const bool arm = slice->header().cpu_type == MachO::Header::CPU_TYPE::ARM64;
      // llvm-lipo copies each thin file unchanged into the container.
      const auto thin = read_bytes(zbtest::fixture_path("macho", base + std::string(arm ? "_arm64" : "_x86_64") + suffix));
      ASSERT_LE(slice->fat_offset() + thin.size(), bytes.size());
      EXPECT_TRUE(std::equal(thin.begin(), thin.end(), bytes.begin() + long(slice->fat_offset())));
      EXPECT_EQ(slice->original_size(), thin.size());
    }
    EXPECT_FALSE(fat->take(MachO::Header::CPU_TYPE::POWERPC));
    auto arm = fat->take(MachO::Header::CPU_TYPE::ARM64);
    ASSERT_TRUE(arm);
    EXPECT_EQ(uint32_t(arm->header().cpu_type), 0x0100000cu);
    EXPECT_FALSE(fat->take(MachO::Header::CPU_TYPE::ARM64));  // already moved out
    auto x86 = fat->take(MachO::Header::CPU_TYPE::X86_64);
    ASSERT_TRUE(x86);
    EXPECT_EQ(uint32_t(x86->header().cpu_type), 0x01000007u);
    EXPECT_EQ(fat->size(), 2u);
    EXPECT_FALSE(fat->take(0));
    EXPECT_FALSE(fat->take(1));
    EXPECT_FALSE(fat->take(2));
    // The slices outlive their container.
    fat.reset();
    EXPECT_FALSE(arm->segments().empty());
    EXPECT_EQ(arm->imagebase(), arm->get_segment("__TEXT")->virtual_address);
  }
}

TEST(MachOFat, QuickConfigurationSkipsSymbols) {
  auto fat = MachO::Parser::parse(zbtest::fixture_path("macho", "main_arm64"), MachO::ParserConfig::quick());
  ASSERT_TRUE(fat);
  EXPECT_TRUE(fat->at(0)->symbols().empty());
  EXPECT_FALSE(fat->at(0)->segments().empty());
  EXPECT_FALSE(fat->at(0)->libraries().empty());
}

}  // namespace
