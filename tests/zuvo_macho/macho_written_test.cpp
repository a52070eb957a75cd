// Mach-O files no toolchain here links: 32-bit big-endian and little-endian images with a
// thread-state entry point, and load commands, tables and fat headers that lie.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zuvo/macho.hpp"

namespace {

using namespace ZUVO;

class Bytes {
public:
  explicit Bytes(bool big_endian) : be_(big_endian) {}
  void u32(size_t at, uint32_t v) {
    grow(at + 4);
    for (int i = 0; i < 4; ++i) data[at + i] = uint8_t(v >> (be_ ? 24 - 8 * i : 8 * i));
  }
  void u16(size_t at, uint16_t v) {
    grow(at + 2);
    for (int i = 0; i < 2; ++i) data[at + i] = uint8_t(v >> (be_ ? 8 - 8 * i : 8 * i));
  }
  void u8(size_t at, uint8_t v) {
    grow(at + 1);
    data[at] = v;
  }
  void str(size_t at, const std::string& s) {
    grow(at + s.size() + 1);
    std::memcpy(data.data() + at, s.data(), s.size());
  }
  void grow(size_t n) {
    if (data.size() < n) data.resize(n, 0);
  }
  std::vector<uint8_t> data;

private:
  bool be_;
};

// A 32-bit executable: __TEXT with one section, a symbol table and LC_UNIXTHREAD.
// `cpu` and `flavor`/`pc_index` select the thread state layout.
Bytes thin32(bool be, uint32_t cpu, uint32_t flavor, uint32_t state_words, uint32_t pc_index) {
  Bytes b(be);
  b.u32(0, 0xFEEDFACE);
  b.u32(4, cpu);
  b.u32(12, 2);  // executable
  b.u32(16, 3);
  const uint32_t seg = 56 + 68, symtab = 24, thread = 16 + state_words * 4;
  b.u32(20, seg + symtab + thread);
  b.u32(24, 0x1);  // NOUNDEFS
  size_t at = 28;
  b.u32(at, 0x1);
  b.u32(at + 4, seg);
  b.str(at + 8, "__TEXT");
  b.u32(at + 24, 0x1000);
  b.u32(at + 28, 0x1000);
  b.u32(at + 32, 0);
  b.u32(at + 36, 0x400);
  b.u32(at + 40, 5);
  b.u32(at + 44, 5);
  b.u32(at + 48, 1);
  b.str(at + 56, "__text");
  b.str(at + 72, "__TEXT");
  b.u32(at + 88, 0x1200);
  b.u32(at + 92, 0x20);
  b.u32(at + 96, 0x200);
  b.u32(at + 100, 2);
  b.u32(at + 112, 0x80000400);
  at += seg;
  b.u32(at, 0x2);
  b.u32(at + 4, symtab);
  b.u32(at + 8, 0x300);
  b.u32(at + 12, 2);
  b.u32(at + 16, 0x320);
  b.u32(at + 20, 0x20);
  at += symtab;
  b.u32(at, 0x5);
  b.u32(at + 4, thread);
  b.u32(at + 8, flavor);
  b.u32(at + 12, state_words);
  b.u32(at + 16 + pc_index * 4, 0x1200);
  // Symbols: "_start" defined in section 1, "_undef" undefined.
  b.u32(0x300, 1);
  b.u8(0x304, 0x0F);
  b.u8(0x305, 1);
  b.u32(0x308, 0x1200);
  b.u32(0x30C, 8);
  b.u8(0x310, 0x01);
  b.str(0x321, "_start");
  b.str(0x328, "_undef");
  b.grow(0x400);
  return b;
}

struct ThinCase {
  const char* name;
  bool big_endian;
  MachO::Header::CPU_TYPE cpu;
  uint32_t flavor, words, pc_index;
};

class MachOThin32 : public ::testing::TestWithParam<ThinCase> {};

TEST_P(MachOThin32, HeaderSegmentsSymbolsAndThreadEntry) {
  const ThinCase& c = GetParam();
  Bytes b = thin32(c.big_endian, uint32_t(c.cpu), c.flavor, c.words, c.pc_index);
  SpanStream s(b.data);
  EXPECT_TRUE(MachO::is_macho(s));
  auto fat = MachO::Parser::parse(b.data);
  ASSERT_TRUE(fat);
  auto bin = fat->take(c.cpu);
  ASSERT_TRUE(bin);
  const auto& h = bin->header();
  EXPECT_FALSE(h.is_64);
  EXPECT_EQ(h.is_big_endian, c.big_endian);
  EXPECT_EQ(h.cpu_type, c.cpu);
  EXPECT_EQ(h.file_type, MachO::Header::FILE_TYPE::EXECUTE);
  EXPECT_TRUE(h.has(MachO::Header::NOUNDEFS));
  ASSERT_EQ(bin->segments().size(), 1u);
  EXPECT_EQ(bin->imagebase(), 0x1000u);
  const MachO::Section* text = bin->get_section("__TEXT", "__text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->address, 0x1200u);
  EXPECT_EQ(text->size, 0x20u);
  EXPECT_EQ(text->flags, 0x80000400u);
  ASSERT_EQ(bin->symbols().size(), 2u);
  EXPECT_EQ(bin->symbols()[0].name, "_start");
  EXPECT_EQ(bin->symbols()[0].value, 0x1200u);
  EXPECT_TRUE(bin->symbols()[0].is_external());
  EXPECT_EQ(bin->symbols()[1].name, "_undef");
  EXPECT_TRUE(bin->symbols()[1].is_undefined());
  ASSERT_TRUE(bin->thread_command());
  EXPECT_EQ(bin->thread_command()->flavor, c.flavor);
  EXPECT_EQ(bin->thread_command()->state.size(), c.words * 4u);
  EXPECT_FALSE(bin->main_command());
  EXPECT_EQ(bin->entrypoint(), 0x1200u);
  EXPECT_EQ(bin->segment_from_virtual_address(0x1210), &bin->segments()[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MachOThin32,
    ::testing::Values(ThinCase{"ppc", true, MachO::Header::CPU_TYPE::POWERPC, 1, 40, 0},
                      ThinCase{"i386", false, MachO::Header::CPU_TYPE::X86, 1, 16, 10},
                      ThinCase{"armv7", false, MachO::Header::CPU_TYPE::ARM, 1, 17, 15}),
    [](const ::testing::TestParamInfo<ThinCase>& p) { return std::string(p.param.name); });

TEST(MachOHostile, LoadCommandsThatLie) {
  // A zero-sized command would never advance; the walk stops there.
  Bytes zero = thin32(false, 7, 1, 16, 10);
  zero.u32(28 + 4, 0);
  auto fat = MachO::Parser::parse(zero.data);
  ASSERT_TRUE(fat);
  EXPECT_TRUE(fat->at(0)->commands().empty());

  // A segment claiming 2^32-1 sections holds only what its command size covers.
  Bytes sects = thin32(false, 7, 1, 16, 10);
  sects.u32(28 + 48, 0xFFFFFFFF);
  fat = MachO::Parser::parse(sects.data);
  ASSERT_TRUE(fat);
  EXPECT_EQ(fat->at(0)->segments()[0].sections.size(), 1u);

  // A symbol table of 2^32-1 entries and a name index outside the string table.
  Bytes syms = thin32(false, 7, 1, 16, 10);
  syms.u32(28 + 124 + 12, 0xFFFFFFFF);
  syms.u32(0x30C, 0x7FFFFFF0);
  fat = MachO::Parser::parse(syms.data);
  ASSERT_TRUE(fat);
  EXPECT_LE(fat->at(0)->symbols().size(), (syms.data.size() - 0x300) / 12);
  EXPECT_EQ(fat->at(0)->symbols()[1].name, "");

  // More commands than their declared area could hold is not a Mach-O file at all.
  Bytes many = thin32(false, 7, 1, 16, 10);
  many.u32(16, 0x10000000);
  SpanStream s(many.data);
  EXPECT_FALSE(MachO::is_macho(s));
  EXPECT_FALSE(MachO::Parser::parse(many.data));
}

TEST(MachOHostile, FatHeadersThatLie) {
  Bytes slice = thin32(false, 7, 1, 16, 10);
  auto fat_with = [&](uint32_t count, uint32_t offset, uint32_t size) {
    Bytes f(true);
    f.u32(0, 0xCAFEBABE);
    f.u32(4, count);
    for (uint32_t i = 0; i < std::min(count, 4u); ++i) {
      f.u32(8 + i * 20, 7);
      f.u32(16 + i * 20, offset);
      f.u32(20 + i * 20, size);
    }
    f.grow(0x1000);
    f.data.insert(f.data.end(), slice.data.begin(), slice.data.end());
    return f.data;
  };
  const uint32_t size = static_cast<uint32_t>(slice.data.size());
  auto good = fat_with(1, 0x1000, size);
  {
    SpanStream s(good);
    EXPECT_TRUE(MachO::is_macho(s));
    EXPECT_TRUE(MachO::is_fat(s));
    auto fat = MachO::Parser::parse(good);
    ASSERT_TRUE(fat);
    EXPECT_EQ(fat->at(0)->fat_offset(), 0x1000u);
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  for (const Case& c : {Case{"slice beyond the file", fat_with(1, 0x1000, size + 1)},
                        Case{"offset beyond the file", fat_with(1, 0xFFFFFF00u, size)},
                        Case{"too many slices (a Java class file)", fat_with(52, 0x1000, size)},
                        Case{"no slices", fat_with(0, 0x1000, size)},
                        Case{"slice that is not Mach-O", fat_with(1, 0x10, size)}}) {
    SCOPED_TRACE(c.what);
    SpanStream s(c.bytes);
    EXPECT_FALSE(MachO::is_macho(s));
    EXPECT_FALSE(MachO::Parser::parse(c.bytes));
  }
}

TEST(MachOFat, SixtyFourBitArchitectureTable) {
  Bytes slice = thin32(false, 7, 1, 16, 10);
  Bytes f(true);
  f.u32(0, 0xCAFEBABF);
  f.u32(4, 1);
  f.u32(8, 7);
  f.u32(16, 0);  // offset, high word
  f.u32(20, 0x1000);
  f.u32(24, 0);  // size, high word
  f.u32(28, static_cast<uint32_t>(slice.data.size()));
  f.grow(0x1000);
  f.data.insert(f.data.end(), slice.data.begin(), slice.data.end());
  auto fat = MachO::Parser::parse(f.data);
  ASSERT_TRUE(fat);
  ASSERT_EQ(fat->size(), 1u);
  EXPECT_EQ(fat->at(0)->fat_offset(), 0x1000u);
  EXPECT_EQ(fat->at(0)->header().cpu_type, MachO::Header::CPU_TYPE::X86);
  // A size whose high word is set runs past any file.
  f.u32(24, 1);
  EXPECT_FALSE(MachO::Parser::parse(f.data));
}

}  // namespace
