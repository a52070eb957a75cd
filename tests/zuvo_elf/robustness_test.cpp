// Malformed input: truncated and corrupted fixtures, and hand-made tables with hostile counts.
// Parsing must fail cleanly or succeed with what the bytes hold: no crash, no hang, no
// allocation sized by a field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "elf_writer.hpp"
#include "fixtures.hpp"
#include "readobj.hpp"
#include "zuvo/elf.hpp"

namespace zuvo_elf_test {
namespace {

using ZUVO::ELF::Relocation;

// Touches everything a caller can reach, so the sanitizers see every access.
void exercise(const std::vector<uint8_t>& bytes) {
  auto bin = ZUVO::ELF::Parser::parse(std::span<const uint8_t>(bytes));
  if (!bin) return;
  uint64_t sink = bin->imagebase() + bin->entrypoint();
  for (const auto& s : bin->segments()) {
    if (auto stream = s.stream()) {
      for (uint64_t i = 0; i < stream->size(); i += 97) sink += stream->peek<uint8_t>(i).value_or(0);
    }
  }
  for (const auto& s : bin->sections()) sink += s.name().size();
  for (const auto* s : bin->symbols()) sink += s->name().size() + s->value();
  for (const auto& r : bin->relocations()) {
    sink += ZUVO::ELF::to_string(r.type()).size() + r.size();
    if (r.symbol()) sink += r.symbol()->name().size();
    sink += r.resolve(0x400000).value_or(0);
    sink += bin->segment_from_virtual_address(r.address()) != nullptr;
  }
  sink += bin->is_targeting_android() + bin->interpreter().size();
  EXPECT_GE(sink + 1, 0u);
}

class Corruption : public ::testing::TestWithParam<std::string> {};

TEST_P(Corruption, TruncatedFilesParseCleanly) {
  const auto bytes = zbtest::read_bytes(fixture(GetParam()));
  ASSERT_FALSE(bytes.empty());
  std::vector<size_t> cuts;
  for (size_t n = 0; n < 80 && n < bytes.size(); ++n) cuts.push_back(n);  // inside the header
  for (size_t i = 1; i < 120; ++i) cuts.push_back(bytes.size() * i / 120);
  for (const size_t n : cuts) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    exercise(cut);
  }
}

TEST_P(Corruption, FlippedBytesParseCleanly) {
  const auto bytes = zbtest::read_bytes(fixture(GetParam()));
  ASSERT_FALSE(bytes.empty());
  uint64_t state = 0x9e3779b97f4a7c15ull ^ bytes.size();
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  for (int round = 0; round < 300; ++round) {
    auto copy = bytes;
    const int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      // Most edits land in the headers and tables at the front, where they matter most.
      const size_t at = (next() % 2) ? next() % std::min<size_t>(copy.size(), 0x800) : next() % copy.size();
      switch (next() % 3) {
        case 0: copy[at] ^= static_cast<uint8_t>(1u << (next() % 8)); break;
        case 1: copy[at] = 0xff; break;
        default:
          for (size_t k = at; k < copy.size() && k < at + 8; ++k) copy[k] = 0xff;
          break;
      }
    }
    exercise(copy);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Corruption, ::testing::ValuesIn(fixture_names()), zbtest::file_test_name);

std::string write_temp(const std::vector<uint8_t>& bytes, const std::string& name) {
  return zbtest::write_bytes(std::filesystem::path(ZB_BINARY_DIR) / "zuvo_elf_crafted", name, bytes);
}

// A packed table that declares 2^62 relocations in one group whose fields are all shared:
// decoding costs no bytes per entry, so only a bound on the output stops it.
TEST(CraftedTables, HugePackedCountIsBoundedByTheFile) {
  CraftedElf elf;
  elf.packed = {'A', 'P', 'S', '2'};
  put_sleb(elf.packed, int64_t{1} << 62);  // count
  put_sleb(elf.packed, 0x1000);            // first offset
  put_sleb(elf.packed, int64_t{1} << 62);  // group size
  put_sleb(elf.packed, 1 | 2);             // grouped by info and offset delta, no addends
  put_sleb(elf.packed, 8);                 // offset delta
  put_sleb(elf.packed, 1027);              // info: R_AARCH64_RELATIVE
  elf.packed_rela = false;
  const auto bytes = elf.build();
  auto bin = ZUVO::ELF::Parser::parse(std::span<const uint8_t>(bytes));
  ASSERT_TRUE(bin);
  EXPECT_GT(bin->relocations().size(), 0u);
  EXPECT_LE(bin->relocations().size(), bytes.size() + 16);
  // Nor is the list's storage sized by the count: the file's bytes bound it too.
  EXPECT_LE(bin->relocations().capacity(), bytes.size() + 16);
  // The shared delta applies before every entry, the first included.
  EXPECT_EQ(bin->relocations()[0].address(), 0x1008u);
  EXPECT_EQ(bin->relocations()[1].address(), 0x1010u);
}

// Empty groups consume their headers' bytes; the walk ends with the bytes.
TEST(CraftedTables, EmptyGroupsEndWithTheBytes) {
  CraftedElf elf;
  elf.packed = {'A', 'P', 'S', '2'};
  put_sleb(elf.packed, 5);
  put_sleb(elf.packed, 0);
  for (int i = 0; i < 50; ++i) {
    put_sleb(elf.packed, 0);
    put_sleb(elf.packed, 0);
  }
  auto bin = ZUVO::ELF::Parser::parse(std::span<const uint8_t>(elf.build()));
  ASSERT_TRUE(bin);
  EXPECT_TRUE(bin->relocations().empty());
  EXPECT_TRUE(bin->is_targeting_android());
}

// Hand-made APS2 groups of every flag combination and RELR bitmaps, decoded as the oracle does.
TEST(CraftedTables, PackedGroupsAndRelrBitmapsMatchTheOracle) {
  CraftedElf elf;
  elf.packed = {'A', 'P', 'S', '2'};
  put_sleb(elf.packed, 9);       // count
  put_sleb(elf.packed, 0x2000);  // first offset
  // Group 1: flags 0 (nothing shared, no addends), two entries.
  put_sleb(elf.packed, 2);
  put_sleb(elf.packed, 0);
  put_sleb(elf.packed, 8);
  put_sleb(elf.packed, 1025);  // GLOB_DAT without a symbol
  put_sleb(elf.packed, 16);
  put_sleb(elf.packed, 1027);
  // Group 2: flags 8 (own addends, deltas), three entries, negative steps included.
  put_sleb(elf.packed, 3);
  put_sleb(elf.packed, 8);
  put_sleb(elf.packed, 8);
  put_sleb(elf.packed, 1027);
  put_sleb(elf.packed, 0x300);
  put_sleb(elf.packed, 8);
  put_sleb(elf.packed, 1027);
  put_sleb(elf.packed, -0x100);
  put_sleb(elf.packed, -8);
  put_sleb(elf.packed, 1027);
  put_sleb(elf.packed, 0x40);
  // Group 3: flags 1|2|4|8 (everything shared), four entries.
  put_sleb(elf.packed, 4);
  put_sleb(elf.packed, 15);
  put_sleb(elf.packed, 24);
  put_sleb(elf.packed, 1027);
  put_sleb(elf.packed, 0x1000);
  // RELR: an address, a bitmap with bits 1, 3 and 63 set, another address, an all-ones bitmap.
  elf.relr = {0x3000, (1ull << 1 | 1ull << 3 | 1ull << 63) | 1, 0x5000, ~uint64_t{0}};

  const auto bytes = elf.build();
  const auto path = write_temp(bytes, "packed_and_relr.so");
  auto bin = ZUVO::ELF::Parser::parse(path);
  ASSERT_TRUE(bin);
  const auto expected = oracle_relocations(path);
  ASSERT_EQ(bin->relocations().size(), expected.size());
  ASSERT_GT(expected.size(), 9u + 4u);
  size_t relr = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& e = expected[i];
    const auto& r = bin->relocations()[i];
    SCOPED_TRACE(std::to_string(i));
    EXPECT_EQ(r.address(), e.offset);
    EXPECT_EQ(ZUVO::ELF::to_string(r.type()), e.type);
    EXPECT_EQ(r.addend(), e.addend.value_or(0));
    relr += r.encoding() == Relocation::ENCODING::RELR;
  }
  EXPECT_EQ(relr, 2u + 3u + 63u);
}

// Tables whose stated counts dwarf what their bytes hold: the entries that are there are
// decoded, and the relocation list is reserved from the counts no further than the file bounds.
TEST(CraftedTables, HugeStatedCountsReserveNoMoreThanTheFileBounds) {
  struct Case {
    const char* name;
    int64_t count;
    int64_t group_size;
  };
  for (const Case& c : {Case{"count and group", int64_t{1} << 60, int64_t{1} << 60},
                        Case{"count only", int64_t{1} << 60, 3}, Case{"largest count", INT64_MAX, 2}}) {
    SCOPED_TRACE(c.name);
    CraftedElf elf;
    elf.packed = {'A', 'P', 'S', '2'};
    put_sleb(elf.packed, c.count);
    put_sleb(elf.packed, 0x100);
    put_sleb(elf.packed, c.group_size);
    put_sleb(elf.packed, 1);  // grouped by info: each entry has its own offset delta
    put_sleb(elf.packed, 1027);
    for (int i = 0; i < 3; ++i) put_sleb(elf.packed, 8);
    const auto bytes = elf.build();
    auto bin = ZUVO::ELF::Parser::parse(std::span<const uint8_t>(bytes));
    ASSERT_TRUE(bin);
    const size_t decoded = std::min<int64_t>(c.group_size, 3);
    ASSERT_EQ(bin->relocations().size(), decoded);
    EXPECT_EQ(bin->relocations().back().address(), 0x100u + 8 * decoded);
    EXPECT_LE(bin->relocations().capacity(), bytes.size() + 16);
  }
}

// A packed table cut inside a group keeps the entries decoded before the cut.
TEST(CraftedTables, TruncatedPackedTableKeepsItsPrefix) {
  CraftedElf elf;
  elf.packed = {'A', 'P', 'S', '2'};
  put_sleb(elf.packed, 4);
  put_sleb(elf.packed, 0);
  put_sleb(elf.packed, 4);
  put_sleb(elf.packed, 1);  // grouped by info
  put_sleb(elf.packed, 1027);
  put_sleb(elf.packed, 0x10);
  put_sleb(elf.packed, 0x10);
  elf.packed.push_back(0x80);  // an unterminated SLEB128 at the end of the table
  auto bin = ZUVO::ELF::Parser::parse(std::span<const uint8_t>(elf.build()));
  ASSERT_TRUE(bin);
  ASSERT_EQ(bin->relocations().size(), 2u);
  EXPECT_EQ(bin->relocations()[0].address(), 0x10u);
  EXPECT_EQ(bin->relocations()[1].address(), 0x20u);
}

// A 32-bit executable without a dynamic table whose section headers name `count` relocation
// sections of one R_386_RELATIVE entry each, entry i relocating 0x1000 + 4 * i. Each section is
// a table of its own: the list of every table's entries must grow as one list does, not by one
// reallocation per table.
std::vector<uint8_t> many_relocation_sections(uint32_t count) {
  std::vector<uint8_t> f;
  auto put = [&](size_t at, uint64_t v, int n) {
    if (f.size() < at + n) f.resize(at + n, 0);
    for (int i = 0; i < n; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  const size_t entries_at = 0x100, headers_at = entries_at + 8 * size_t{count};
  const size_t size = headers_at + 40 * (size_t{count} + 1);
  f.resize(size, 0);
  const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 1, 1, 1};
  std::copy(std::begin(ident), std::end(ident), f.begin());
  put(16, 2, 2);                 // ET_EXEC
  put(18, 3, 2);                 // EM_386
  put(20, 1, 4);                 // version
  put(28, 52, 4);                // program headers
  put(32, headers_at, 4);        // section headers
  put(40, 52, 2);                // header size
  put(42, 32, 2);                // program header size, count
  put(44, 1, 2);
  put(46, 40, 2);                // section header size, count
  put(48, count + 1, 2);
  put(52, 1, 4);                 // PT_LOAD over the whole file
  put(52 + 16, size, 4);
  put(52 + 20, size, 4);
  put(52 + 24, 5, 4);
  put(52 + 28, 0x1000, 4);
  for (uint32_t i = 0; i < count; ++i) {
    put(entries_at + 8 * i, 0x1000 + 4 * i, 4);
    put(entries_at + 8 * i + 4, 8, 4);  // R_386_RELATIVE, no symbol
    const size_t header = headers_at + 40 * (size_t{i} + 1);
    put(header + 4, 9, 4);               // SHT_REL
    put(header + 16, entries_at + 8 * i, 4);
    put(header + 20, 8, 4);
    put(header + 32, 4, 4);
    put(header + 36, 8, 4);
  }
  return f;
}

TEST(CraftedTables, ThousandsOfRelocationSectionsAreEachDecoded) {
  const uint32_t count = 20000;
  const auto bytes = many_relocation_sections(count);
  const auto oracle = oracle_relocations(write_temp(bytes, "many-relocation-sections.elf"));
  ASSERT_EQ(oracle.size(), count);
  auto bin = ZUVO::ELF::Parser::parse(std::span<const uint8_t>(bytes));
  ASSERT_TRUE(bin);
  ASSERT_EQ(bin->relocations().size(), count);
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(bin->relocations()[i].address(), oracle[i].offset) << i;
    ASSERT_EQ(ZUVO::ELF::to_string(bin->relocations()[i].type()), oracle[i].type) << i;
  }
  EXPECT_LE(bin->relocations().capacity(), bytes.size() + 16);
}

}  // namespace
}  // namespace zuvo_elf_test
