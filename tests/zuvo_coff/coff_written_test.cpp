// COFF objects written by hand: long names, relocation-count overflow, aux records at the end
// of the table, and headers that only look like objects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zuvo/coff.hpp"

namespace {

using namespace ZUVO;

struct ObjWriter {
  std::vector<uint8_t> bytes;
  template <typename T>
  void put(size_t at, T v) {
    if (bytes.size() < at + sizeof(T)) bytes.resize(at + sizeof(T), 0);
    std::memcpy(bytes.data() + at, &v, sizeof(T));
  }
  void put_bytes(size_t at, const std::string& s) {
    if (bytes.size() < at + s.size()) bytes.resize(at + s.size(), 0);
    std::memcpy(bytes.data() + at, s.data(), s.size());
  }
};

// One section ".text$mylongname" named through the string table, with 3 relocations stored in
// the overflow form (count in the first record), and symbols: a long-named function and a
// static with a section-definition aux record.
ObjWriter sample() {
  ObjWriter w;
  w.put<uint16_t>(0, 0x8664);
  w.put<uint16_t>(2, 1);
  w.put<uint32_t>(8, 0x200);  // symbols
  w.put<uint32_t>(12, 3);
  // Section header at 20.
  w.put_bytes(20, "/4");
  w.put<uint32_t>(20 + 16, 0x10);   // raw size
  w.put<uint32_t>(20 + 20, 0x100);  // raw data
  w.put<uint32_t>(20 + 24, 0x120);  // relocations
  w.put<uint16_t>(20 + 32, 0xFFFF);
  w.put<uint32_t>(20 + 36, 0x60000020u | 0x01000000u);
  // Relocations: the first record holds the count (3 real + itself).
  w.put<uint32_t>(0x120, 4);
  for (uint32_t i = 0; i < 3; ++i) {
    w.put<uint32_t>(0x12A + i * 10, i * 4);
    w.put<uint32_t>(0x12A + i * 10 + 4, 0);
    w.put<uint16_t>(0x12A + i * 10 + 8, 4);
  }
  // Symbol 0: long name at string offset 21, function type, external, in section 1.
  w.put<uint32_t>(0x200, 0);
  w.put<uint32_t>(0x204, 21);
  w.put<uint32_t>(0x208, 0);
  w.put<int16_t>(0x20C, 1);
  w.put<uint16_t>(0x20E, 0x20);
  w.put<uint8_t>(0x210, 2);
  // Symbol 1: ".text" static with one aux record.
  w.put_bytes(0x212, ".text");
  w.put<int16_t>(0x212 + 12, 1);
  w.put<uint8_t>(0x212 + 16, 3);
  w.put<uint8_t>(0x212 + 17, 1);
  w.put<uint32_t>(0x224, 0x10);  // aux: length
  w.put<uint16_t>(0x228, 3);     // relocations
  w.put<uint16_t>(0x230, 1);     // section number
  w.put<uint8_t>(0x232, 2);      // selection
  // String table: size, ".text$mylongname", "a_rather_long_symbol_name".
  const std::string strings = std::string(".text$mylongname") + '\0' + "a_rather_long_symbol_name" + '\0';
  w.put<uint32_t>(0x236, static_cast<uint32_t>(4 + strings.size()));
  w.put_bytes(0x23A, strings);
  return w;
}

TEST(CoffWritten, LongNamesOverflowedRelocationsAndAux) {
  auto w = sample();
  SpanStream s(w.bytes);
  ASSERT_TRUE(COFF::is_coff(s));
  auto bin = COFF::Parser::parse(w.bytes);
  ASSERT_TRUE(bin);
  ASSERT_EQ(bin->sections().size(), 1u);
  EXPECT_EQ(bin->sections()[0].name, ".text$mylongname");
  EXPECT_EQ(bin->sections()[0].numberof_relocations, 3u);
  ASSERT_EQ(bin->sections()[0].relocations.size(), 3u);
  EXPECT_EQ(bin->sections()[0].relocations[2].address, 8u);
  ASSERT_EQ(bin->symbols().size(), 2u);
  EXPECT_EQ(bin->symbols()[0].name, "a_rather_long_symbol_name");
  EXPECT_TRUE(bin->symbols()[0].is_function());
  EXPECT_EQ(bin->symbols()[1].name, ".text");
  EXPECT_EQ(bin->symbols()[1].index, 1u);
  ASSERT_EQ(bin->symbols()[1].auxiliary_symbols.size(), 1u);
  const auto& aux = bin->symbols()[1].auxiliary_symbols[0];
  EXPECT_EQ(aux.type, COFF::AuxiliarySymbol::TYPE::SECTION_DEFINITION);
  EXPECT_EQ(aux.length, 0x10u);
  EXPECT_EQ(aux.nb_relocs, 3);
  EXPECT_EQ(aux.section_number, 1u);
  EXPECT_EQ(aux.selection, 2);
  EXPECT_EQ(bin->symbol_at(2), nullptr);  // the aux record is not a symbol
}

TEST(CoffWritten, DeclaredAuxCountBeyondTheTable) {
  auto w = sample();
  w.put<uint8_t>(0x212 + 17, 200);  // far more aux records than the table holds
  auto bin = COFF::Parser::parse(w.bytes);
  ASSERT_TRUE(bin);
  ASSERT_EQ(bin->symbols().size(), 2u);
  EXPECT_EQ(bin->symbols()[1].auxiliary_symbols.size(), 1u);
}

TEST(CoffWritten, RejectsWhatIsNotAnObject) {
  auto w = sample();
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int width;
  };
  for (const Case& c : {Case{"unknown machine", 0, 0x1234, 2}, Case{"optional header", 16, 0xE0, 2},
                        Case{"section table past the end", 2, 0x4000, 2},
                        Case{"symbol table past the end", 12, 0x10000000, 4},
                        Case{"raw data past the end", 20 + 20, 0xFFFFFF00u, 4}}) {
    SCOPED_TRACE(c.what);
    auto copy = w;
    if (c.width == 2) copy.put<uint16_t>(c.at, static_cast<uint16_t>(c.value));
    else copy.put<uint32_t>(c.at, c.value);
    SpanStream s(copy.bytes);
    EXPECT_FALSE(COFF::is_coff(s));
    EXPECT_FALSE(COFF::Parser::parse(copy.bytes));
  }
  // An import-library member header starts like a bigobj but is not one.
  ObjWriter import;
  import.put<uint16_t>(0, 0);
  import.put<uint16_t>(2, 0xFFFF);
  import.put<uint16_t>(4, 0);
  import.put<uint16_t>(6, 0x8664);
  import.bytes.resize(64, 0);
  EXPECT_FALSE(COFF::Parser::parse(import.bytes));
}

TEST(CoffWritten, LimitsAndSwitches) {
  auto w = sample();
  COFF::ParserConfig config;
  config.parse_symbols = false;
  config.parse_relocations = false;
  auto bin = COFF::Parser::parse(w.bytes, config);
  ASSERT_TRUE(bin);
  EXPECT_TRUE(bin->symbols().empty());
  EXPECT_TRUE(bin->sections()[0].relocations.empty());
  COFF::ParserConfig limited;
  limited.max_entries = 1;
  bin = COFF::Parser::parse(w.bytes, limited);
  EXPECT_EQ(bin->symbols().size(), 1u);
  EXPECT_EQ(bin->sections()[0].relocations.size(), 1u);
}

}  // namespace
