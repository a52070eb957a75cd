// Packed tables no toolchain makes, written by the format-library tests' fixture writer: the walk
// ends where the table or the view's bytes end, and the relocations it cannot apply
// are reported.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <regex>
#include <string>

#include "elf_writer.hpp"
#include "files.h"
#include "oracle.h"
#include "packed_fields.h"
#include "user_session.h"

namespace analysis_elf_test {
namespace {

using namespace BinaryNinja;
using zuvo_elf_test::CraftedElf;
using zuvo_elf_test::put_sleb;

constexpr int64_t kHuge = int64_t{1} << 62;

std::vector<uint8_t> table_start(int64_t count, int64_t offset) {
  std::vector<uint8_t> t = {'A', 'P', 'S', '2'};
  put_sleb(t, count);
  put_sleb(t, offset);
  return t;
}

class CraftedTable : public testing::Test {
protected:
  // Writes the file, runs the command on it and opens the saved database.
  void analyse(const CraftedElf& elf) { analyse(elf.build()); }
  void analyse(const std::vector<uint8_t>& bytes) {
    path_ = zbtest::write_bytes(session_.file(""), "crafted.so", bytes);
    facts_ = read_layout(path_);
    ASSERT_TRUE(facts_.sections.count(".rela.dyn"));
    table_ = facts_.sections.at(".rela.dyn").address;
    run_ = session_.enhance(path_, session_.file("out.bndb"));
    ASSERT_TRUE(ran_without_jni_library(run_)) << run_.log;
    view_ = open_database(session_.file("out.bndb"));
    ASSERT_TRUE(view_);
  }
  void TearDown() override {
    if (view_) view_->GetFile()->Close();
  }
  // The fields the published format puts in the view's bytes from the table on.
  std::vector<PackedField> expected_fields() const {
    const std::vector<uint8_t> rest(facts_.bytes.begin() + static_cast<long>(table_), facts_.bytes.end());
    return packed_fields(rest, table_);
  }
  void expect_typed(const std::vector<PackedField>& fields) {
    for (const PackedField& f : fields) {
      SCOPED_TRACE(fmt::format("{} at 0x{:x}", f.name, f.address));
      EXPECT_EQ(symbol_name(*view_, f.address), f.name);
      if (f.name != "format") {
        EXPECT_EQ(variable_type(*view_, f.address), sleb128_type_text(f.size));
      }
    }
  }

  UserSession session_;
  std::string path_;
  ElfFacts facts_;
  uint64_t table_ = 0;
  RunResult run_;
  Ref<BinaryView> view_;
};

TEST_F(CraftedTable, BadMagicDefinesNothing) {
  CraftedElf elf;
  elf.packed = {'A', 'P', 'S', '3'};
  put_sleb(elf.packed, 1);
  put_sleb(elf.packed, 0);
  analyse(elf);
  for (uint64_t a = table_; a < table_ + elf.packed.size(); ++a) {
    EXPECT_EQ(variable_type(*view_, a), "") << a;
    EXPECT_EQ(symbol_name(*view_, a), "") << a;
  }
}

TEST_F(CraftedTable, GroupLargerThanTheCountEndsTheWalkAfterItsSize) {
  CraftedElf elf;
  elf.packed = table_start(2, 0x100);
  put_sleb(elf.packed, 5);  // group size above the two relocations there are
  put_sleb(elf.packed, 0);  // flags, never read
  put_sleb(elf.packed, 8);
  analyse(elf);
  const std::vector<PackedField> fields = expected_fields();
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields.back().name, "group_size");
  expect_typed(fields);
  const uint64_t after = fields.back().address + fields.back().size;
  EXPECT_EQ(variable_type(*view_, after), "");
  EXPECT_EQ(symbol_name(*view_, after), "");
}

// A group claiming 2^62 relocations near the end of the view: every field the view's bytes hold is
// typed, and the walk ends where they run out.
TEST_F(CraftedTable, HugeGroupEndsWithTheViewsBytes) {
  CraftedElf elf;
  elf.data_size = 0x40;
  elf.packed = table_start(kHuge, 0x100);
  put_sleb(elf.packed, kHuge);
  put_sleb(elf.packed, 0);  // flags: every relocation has its own offset and info
  put_sleb(elf.packed, 8);
  put_sleb(elf.packed, 1027);
  analyse(elf);
  const std::vector<PackedField> fields = expected_fields();
  ASSERT_GT(fields.size(), 100u);
  expect_typed(fields);
  // The last field the walk could read sits at the view's end.
  const PackedField& last = fields.back();
  EXPECT_GE(last.address + last.size + 16, view_->GetEnd());
}

// A group whose every field is shared has nothing per relocation: a huge size costs nothing.
TEST_F(CraftedTable, HugeGroupWithSharedFieldsReadsOnlyItsHeader) {
  CraftedElf elf;
  elf.data_size = 0x40;
  elf.packed = table_start(kHuge, 0x100);
  put_sleb(elf.packed, kHuge);
  put_sleb(elf.packed, 3);  // grouped by offset delta and by info, no addends
  put_sleb(elf.packed, 8);
  put_sleb(elf.packed, 1027);
  analyse(elf);
  const std::vector<PackedField> fields = expected_fields();
  ASSERT_GE(fields.size(), 7u);
  EXPECT_EQ(fields[6].name, "reloc_info");
  expect_typed(fields);
}

// A segment's zero fill past the file's bytes is not part of the table: a huge group (or groups
// of size 0, which zero bytes read as) would otherwise be walked through all of it, here 4 GiB.
// The walk types every field in the file's bytes and ends where they end.
TEST_F(CraftedTable, WalkEndsWithTheFilesBytesNotTheZeroFill) {
  CraftedElf elf;
  elf.data_size = 0x40;
  elf.zero_fill = uint64_t{1} << 32;
  elf.packed = table_start(kHuge, 0x100);
  put_sleb(elf.packed, 0);  // an empty group: the count stays, the walk reads the next header
  put_sleb(elf.packed, 0);
  put_sleb(elf.packed, kHuge);
  put_sleb(elf.packed, 0);  // flags: every relocation has its own offset and info
  analyse(elf);
  const std::vector<PackedField> fields = expected_fields();
  ASSERT_GT(fields.size(), 100u);
  EXPECT_EQ(fields[3].name, "group_size");
  EXPECT_EQ(fields[5].name, "group_size");
  expect_typed(fields);
  const uint64_t file_end = facts_.bytes.size();
  ASSERT_GT(view_->GetEnd(), file_end + 0x1000);
  for (uint64_t a = file_end; a < file_end + 0x100; ++a) EXPECT_EQ(symbol_name(*view_, a), "") << a;
}

// An explicit-addend packed table of one R_AARCH64_RELATIVE entry (addend 0x20) at `slot`.
std::vector<uint8_t> one_relative_at(uint64_t slot) {
  std::vector<uint8_t> t = table_start(1, 0);
  put_sleb(t, 1);
  put_sleb(t, 8);  // own offset, info and addend
  put_sleb(t, static_cast<int64_t>(slot));
  put_sleb(t, 1027);
  put_sleb(t, 0x20);
  return t;
}

// An 8-byte slot whose last four bytes lie past the view's end: the view does not hold the slot,
// so nothing is written or typed there, and the relocation is reported.
TEST_F(CraftedTable, SlotCrossingTheViewsEndIsLeftAlone) {
  CraftedElf elf;
  elf.packed = one_relative_at(0x100);
  const uint64_t file_size = elf.build().size();
  elf.packed = one_relative_at(file_size - 4);  // as long an encoding as the placeholder's
  ASSERT_EQ(elf.build().size(), file_size);
  analyse(elf);
  ASSERT_EQ(view_->GetEnd(), file_size);
  const uint64_t slot = file_size - 4;
  EXPECT_EQ(view_->ReadBuffer(slot, 4), std::vector<uint8_t>(facts_.bytes.end() - 4, facts_.bytes.end()));
  EXPECT_EQ(variable_type(*view_, slot), "");
  EXPECT_NE(run_.log.find(fmt::format("Can't apply relocation 'R_AARCH64_RELATIVE': slot 0x{:010x} is not in the view",
                                      slot)),
            std::string::npos)
      << run_.log;
}

// A RELR size of a terabyte: the "r_relr" array ends with the view. (The table has no section
// header, whose address words the library would decode as RELR entries relocating the table.)
TEST_F(CraftedTable, RelrSizeBeyondTheViewEndsWithTheView) {
  CraftedElf elf;
  elf.packed = table_start(0, 0);
  elf.relr = {0x400, 0x3};
  std::vector<uint8_t> bytes = elf.build();
  auto word = [&](size_t at) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v |= uint64_t{bytes[at + i]} << (8 * i);
    return v;
  };
  uint64_t table = 0;
  for (size_t at = 176; at + 16 <= bytes.size() && word(at) != 0; at += 16) {  // the dynamic table
    if (word(at) == 36) table = word(at + 8);                                   // DT_RELR
    if (word(at) != 35) continue;                                               // DT_RELRSZ
    for (size_t i = 0; i < 8; ++i) bytes[at + 8 + i] = static_cast<uint8_t>((uint64_t{1} << 40) >> (8 * i));
  }
  ASSERT_NE(table, 0u);
  const size_t relr_header = word(40) + 2 * 64;  // e_shoff, section 2
  std::fill(bytes.begin() + static_cast<long>(relr_header), bytes.begin() + static_cast<long>(relr_header + 64), 0);
  analyse(bytes);
  DataVariable var;
  ASSERT_TRUE(view_->GetDataVariableAtAddress(table, var));
  EXPECT_EQ(symbol_name(*view_, table), "r_relr");
  EXPECT_EQ(var.type.GetValue()->GetString(), fmt::format("uintptr_t[{}]", (view_->GetEnd() - table) / 8));
}

TEST_F(CraftedTable, RelocationsThatCannotBeAppliedAreReported) {
  CraftedElf elf;
  elf.packed = table_start(3, 0x100);
  put_sleb(elf.packed, 3);
  put_sleb(elf.packed, 8);  // own offsets, infos and addends
  for (int64_t info : {int64_t{4000}, int64_t{1031}, (int64_t{5} << 32) | 257}) {
    put_sleb(elf.packed, 8);
    put_sleb(elf.packed, info);
    put_sleb(elf.packed, 0);
  }
  analyse(elf);
  EXPECT_TRUE(std::regex_search(run_.log, std::regex("Can't apply relocation '[^'\n]+': Unknown size"))) << run_.log;
  EXPECT_NE(run_.log.find("Can't apply relocation 'R_AARCH64_TLSDESC': wrong size"), std::string::npos);
  EXPECT_NE(run_.log.find("ZUVO couldn't apply relocation: 0x0000000118 - R_AARCH64_ABS64"), std::string::npos);
  // None of the three slots was written (the file is mapped at address 0, offset = address).
  for (uint64_t slot : {0x108u, 0x110u, 0x118u}) {
    uint64_t in_file = 0;
    for (size_t i = 0; i < 8; ++i) in_file |= uint64_t{facts_.bytes[slot + i]} << (8 * i);
    EXPECT_EQ(read_word(*view_, slot, 8), in_file) << "slot 0x" << std::hex << slot;
  }
}

}  // namespace
}  // namespace analysis_elf_test
