// Every relocation table of real files, compared entry by entry with llvm-readobj.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "fixtures.hpp"
#include "readobj.hpp"
#include "zuvo/elf.hpp"

namespace zuvo_elf_test {
namespace {

using ZUVO::ELF::Relocation;

struct Row {
  uint64_t offset;
  std::string type;
  uint32_t encoding;
  std::optional<int64_t> addend;
  std::string symbol;
  bool plt;
  auto key() const { return std::tie(offset, type, symbol, encoding); }
};

std::string describe(const Row& r) {
  return "offset=0x" + [&] {
    char b[32];
    std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(r.offset));
    return std::string(b);
  }() + " type=" + r.type + " enc=" + std::to_string(r.encoding) + " sym=" + r.symbol;
}

uint32_t encoding_of_section_type(uint32_t type) {
  switch (type) {
    case 9: return 1;           // SHT_REL
    case 4: return 2;           // SHT_RELA
    case 19: case 0x6fffff00: return 3;  // SHT_RELR, SHT_ANDROID_RELR
    case 0x60000001: case 0x60000002: return 4;  // SHT_ANDROID_REL(A)
    default: return 0;
  }
}

// The oracle's entries, with the encoding taken from the type of the section listing them.
std::vector<Row> oracle_rows(const std::string& path) {
  std::map<uint32_t, OracleSection> sections;
  for (const auto& s : oracle_sections(path)) sections[s.index] = s;
  std::vector<Row> rows;
  for (const auto& r : oracle_relocations(path)) {
    const auto& section = sections[r.section];
    rows.push_back({r.offset, r.type, encoding_of_section_type(section.type), r.addend, r.symbol,
                    section.name.find(".plt") != std::string::npos});
  }
  return rows;
}

std::vector<Row> our_rows(const ZUVO::ELF::Binary& bin) {
  std::vector<Row> rows;
  for (const auto& r : bin.relocations()) {
    std::string symbol;
    if (r.symbol()) symbol = r.symbol()->name();
    // A section symbol goes by the name of its section.
    if (r.symbol() && r.symbol()->type() == ZUVO::ELF::Symbol::STT_SECTION &&
        r.symbol()->section_idx() < bin.sections().size()) {
      symbol = bin.sections()[r.symbol()->section_idx()].name();
    }
    rows.push_back({r.address(), ZUVO::ELF::to_string(r.type()), static_cast<uint32_t>(r.encoding()),
                    r.addend(), symbol, r.purpose() == Relocation::PURPOSE::PLTGOT});
  }
  return rows;
}

class RelocationTables : public ::testing::TestWithParam<std::string> {};

TEST_P(RelocationTables, MatchTheOracleEntryByEntry) {
  const std::string path = GetParam();
  auto bin = ZUVO::ELF::Parser::parse(path, ZUVO::ELF::ParserConfig::all());
  ASSERT_TRUE(bin) << path;

  auto expected = oracle_rows(path);
  auto actual = our_rows(*bin);
  auto by_key = [](const Row& a, const Row& b) { return a.key() < b.key(); };
  std::stable_sort(expected.begin(), expected.end(), by_key);
  std::stable_sort(actual.begin(), actual.end(), by_key);

  ASSERT_EQ(actual.size(), expected.size()) << path;
  const bool object = bin->header().file_type == ZUVO::ELF::E_TYPE::REL;
  for (size_t i = 0; i < expected.size(); ++i) {
    const Row& e = expected[i];
    const Row& a = actual[i];
    SCOPED_TRACE(path + ": expected " + describe(e) + ", got " + describe(a));
    EXPECT_EQ(a.offset, e.offset);
    EXPECT_EQ(a.type, e.type);
    EXPECT_EQ(a.encoding, e.encoding);
    EXPECT_EQ(a.symbol, e.symbol);
    // The oracle prints an addend only for entries that carry one.
    EXPECT_EQ(a.addend, e.addend.value_or(0));
    if (!object) {
      EXPECT_EQ(a.plt, e.plt);
    }
  }
  for (const auto& r : bin->relocations()) {
    EXPECT_EQ(r.architecture(), bin->header().architecture());
    EXPECT_EQ(r.purpose() == Relocation::PURPOSE::OBJECT, object);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RelocationTables, ::testing::ValuesIn(all_files()), zbtest::file_test_name);

// The tables the fixtures were built to contain: a check that the comparison above really
// exercised APS2 (both flavours), RELR, PLT and object-file tables.
TEST(RelocationTables, FixturesCoverEveryEncoding) {
  struct Case {
    const char* file;
    Relocation::ENCODING encoding;
  };
  const Case cases[] = {
      {"android-aarch64.so", Relocation::ENCODING::ANDROID_SLEB},
      {"android-aarch64.so", Relocation::ENCODING::RELR},
      {"android-armv7-aps2.so", Relocation::ENCODING::ANDROID_SLEB},
      {"android-armv7.so", Relocation::ENCODING::RELR},
      {"linux-i386.so", Relocation::ENCODING::REL},
      {"linux-x86_64.so", Relocation::ENCODING::RELA},
      {"linux-x86_64-relr.so", Relocation::ENCODING::RELR},
      {"linux-armv7.o", Relocation::ENCODING::REL},
      {"linux-aarch64.o", Relocation::ENCODING::RELA},
  };
  for (const auto& c : cases) {
    auto bin = ZUVO::ELF::Parser::parse(fixture(c.file));
    ASSERT_TRUE(bin) << c.file;
    const auto& rels = bin->relocations();
    EXPECT_TRUE(std::any_of(rels.begin(), rels.end(), [&](const Relocation& r) { return r.encoding() == c.encoding; }))
        << c.file << " has no entry of encoding " << static_cast<int>(c.encoding);
  }
}

// The packed RELA flavour carries addends (RELATIVE entries point at data), the REL flavour none.
TEST(RelocationTables, PackedRelativeEntriesCarryTheirAddends) {
  auto rela = ZUVO::ELF::Parser::parse(fixture("android-aarch64-aps2.so"));
  ASSERT_TRUE(rela);
  size_t relative = 0;
  for (const auto& r : rela->relocations()) {
    if (r.type() != Relocation::TYPE::AARCH64_RELATIVE) continue;
    ++relative;
    EXPECT_EQ(r.encoding(), Relocation::ENCODING::ANDROID_SLEB);
    EXPECT_NE(r.addend(), 0);
    EXPECT_NE(rela->segment_from_virtual_address(static_cast<uint64_t>(r.addend())), nullptr);
  }
  EXPECT_GT(relative, 0u);
}

// A packed entry tells which style its table has (the 64-bit Android machines pack RELA, the
// 32-bit ones REL); entries of the other tables have no packed style.
TEST(RelocationTables, PackedEntriesTellTheirTableStyle) {
  struct Case {
    const char* file;
    Relocation::ENCODING style;
  };
  for (const Case& c : {Case{"android-aarch64.so", Relocation::ENCODING::RELA},
                        Case{"android-armv7-aps2.so", Relocation::ENCODING::REL},
                        Case{"android-armv7.so", Relocation::ENCODING::REL}}) {
    auto bin = ZUVO::ELF::Parser::parse(fixture(c.file));
    ASSERT_TRUE(bin) << c.file;
    size_t packed = 0;
    for (const auto& r : bin->relocations()) {
      const bool is_packed = r.encoding() == Relocation::ENCODING::ANDROID_SLEB;
      packed += is_packed;
      EXPECT_EQ(r.packed_style(), is_packed ? c.style : Relocation::ENCODING::UNKNOWN) << c.file;
    }
    EXPECT_GT(packed, 0u) << c.file;
  }
}

TEST(RelocationNames, TypesCarryTheirMachine) {
  using T = Relocation::TYPE;
  EXPECT_EQ(ZUVO::ELF::to_string(T::X86_64_RELATIVE), "R_X86_64_RELATIVE");
  EXPECT_EQ(ZUVO::ELF::to_string(T::I386_JUMP_SLOT), "R_386_JUMP_SLOT");
  EXPECT_EQ(ZUVO::ELF::to_string(T::ARM_RELATIVE), "R_ARM_RELATIVE");
  EXPECT_EQ(ZUVO::ELF::to_string(T::AARCH64_GLOB_DAT), "R_AARCH64_GLOB_DAT");
  // The same raw number names different types on different machines.
  EXPECT_EQ(ZUVO::ELF::to_string(Relocation::make_type(62, 23)), "R_X86_64_TPOFF32");
  EXPECT_EQ(ZUVO::ELF::to_string(Relocation::make_type(40, 23)), "R_ARM_RELATIVE");
  EXPECT_NE(ZUVO::ELF::to_string(Relocation::make_type(183, 9999)).find("UNKNOWN"), std::string::npos);
}

}  // namespace
}  // namespace zuvo_elf_test
