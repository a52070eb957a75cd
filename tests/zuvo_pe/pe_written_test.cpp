// Exception tables and other PE tables written by hand: every ARM64 .xdata layout, and tables
// whose counts, sizes or pointers lie about the file.
#include <gtest/gtest.h>

#include "pe_writer.hpp"
#include "zuvo/pe.hpp"

namespace {

using namespace ZUVO;
using zbtest::PeWriter;
using FLAGS = PE::RuntimeFunctionAArch64::PACKED_FLAGS;

constexpr uint16_t kArm64 = 0xaa64;
constexpr uint16_t kAmd64 = 0x8664;
constexpr uint32_t kText = 0x1000;
constexpr uint32_t kXdata = 0x2000;
constexpr uint32_t kPdata = 0x3000;

uint32_t xdata_header(uint32_t length_words, bool x, bool e, uint32_t epilogs, uint32_t code_words) {
  return length_words | (uint32_t(x) << 20) | (uint32_t(e) << 21) | (epilogs << 22) | (code_words << 27);
}

class Arm64Pdata : public ::testing::Test {
protected:
  Arm64Pdata() {
    w_.add_section(".text", kText, 0x200);
    w_.add_section(".xdata", kXdata, 0x200);
    w_.add_section(".pdata", kPdata, 0x100);
  }
  void add_entry(uint32_t start, uint32_t word) {
    w_.put<uint32_t>(kPdata + count_ * 8, start);
    w_.put<uint32_t>(kPdata + count_ * 8 + 4, word);
    ++count_;
    w_.set_directory(3, kPdata, count_ * 8);
  }
  const PE::RuntimeFunctionAArch64& entry(size_t i) {
    if (!bin_) bin_ = PE::Parser::parse(w_.build());
    EXPECT_TRUE(bin_);
    EXPECT_EQ(bin_->exceptions().size(), count_);
    return *bin_->exceptions()[i].as<PE::RuntimeFunctionAArch64>();
  }

  PeWriter w_{kArm64, true};
  uint32_t count_ = 0;
  std::unique_ptr<PE::Binary> bin_;
};

TEST_F(Arm64Pdata, SingleEpilogInHeaderWithHandler) {
  // E set: the epilog-count field is the epilog's first code index; no scope words follow.
  w_.put<uint32_t>(kXdata, xdata_header(10, true, true, 2, 1));
  w_.put<uint32_t>(kXdata + 4, 0xE4E40281);  // codes
  w_.put<uint32_t>(kXdata + 8, 0x1180);      // handler RVA
  add_entry(kText, kXdata);
  const auto& rf = entry(0);
  EXPECT_EQ(rf.flag(), FLAGS::UNPACKED);
  const auto* x = rf.unpacked();
  ASSERT_TRUE(x);
  EXPECT_EQ(x->function_length, 10u);
  EXPECT_EQ(rf.length(), 40u);
  EXPECT_TRUE(x->X);
  EXPECT_TRUE(x->E);
  EXPECT_EQ(x->epilog_count, 2);
  EXPECT_EQ(x->epilog_scope_count(), 0u);
  EXPECT_TRUE(x->epilog_scopes.empty());
  EXPECT_EQ(x->epilog_scopes_offset, 0u);
  EXPECT_EQ(x->unwind_code_offset, 4u);
  EXPECT_EQ(x->unwind_code, (std::vector<uint8_t>{0x81, 0x02, 0xE4, 0xE4}));
  EXPECT_EQ(x->exception_handler_offset, 8u);
  EXPECT_EQ(x->exception_handler, 0x1180u);
  // The record offset is the .pdata entry's own place in the file.
  EXPECT_EQ(bin_->offset_to_virtual_address(rf.offset()).value_or(0), bin_->imagebase() + kPdata);
}

TEST_F(Arm64Pdata, ExtendedHeaderMovesScopesAndCodes) {
  w_.put<uint32_t>(kXdata, xdata_header(100, false, false, 0, 0));
  w_.put<uint32_t>(kXdata + 4, 2u | (1u << 16) | (0x5Au << 24));  // 2 epilogs, 1 code word
  w_.put<uint32_t>(kXdata + 8, 7u | (3u << 22));                  // scope: offset 7, index 3
  w_.put<uint32_t>(kXdata + 12, 9u | (0xFu << 18) | (1u << 22));  // reserved bits set
  add_entry(kText, kXdata);
  const auto* x = entry(0).unpacked();
  ASSERT_TRUE(x);
  EXPECT_TRUE(x->has_extended_header);
  EXPECT_EQ(x->extended_epilog_count, 2);
  EXPECT_EQ(x->extended_code_words, 1);
  EXPECT_EQ(x->extended_reserved, 0x5A);
  ASSERT_EQ(x->epilog_scopes.size(), 2u);
  EXPECT_EQ(x->epilog_scopes[0].start_offset, 7u);
  EXPECT_EQ(x->epilog_scopes[0].start_index, 3);
  EXPECT_EQ(x->epilog_scopes[1].start_offset, 9u);
  EXPECT_EQ(x->epilog_scopes[1].reserved, 0xF);
  EXPECT_EQ(x->epilog_scopes[1].start_index, 1);
  EXPECT_EQ(x->epilog_scopes_offset, 8u);
  EXPECT_EQ(x->unwind_code_offset, 16u);
  EXPECT_EQ(x->exception_handler_offset, 0u);
}

TEST_F(Arm64Pdata, PackedFlagsAndFields) {
  // Length 9 words, RegF 2, RegI 5, H 1, CR 3, frame 7 * 16 bytes; as packed and as a fragment.
  const uint32_t fields = (9u << 2) | (2u << 13) | (5u << 16) | (1u << 20) | (3u << 21) | (7u << 23);
  add_entry(kText, fields | 1);
  add_entry(kText + 0x40, fields | 2);
  add_entry(kText + 0x80, 0xFFFFFFFF);  // flag 3: reserved
  for (size_t i = 0; i < 2; ++i) {
    const auto& rf = entry(i);
    EXPECT_EQ(rf.flag(), i == 0 ? FLAGS::PACKED : FLAGS::PACKED_FRAGMENT);
    const auto* p = rf.packed();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->function_length, 9u);
    EXPECT_EQ(p->reg_f, 2);
    EXPECT_EQ(p->reg_i, 5);
    EXPECT_EQ(p->h, 1);
    EXPECT_EQ(p->cr, 3);
    EXPECT_EQ(p->frame_size_bytes(), 112u);
    EXPECT_EQ(rf.rva_end(), rf.rva_start() + 36);
    EXPECT_FALSE(rf.unpacked());
  }
  const auto& reserved = entry(2);
  EXPECT_EQ(reserved.flag(), FLAGS::RESERVED);
  EXPECT_EQ(uint32_t(reserved.flag()), 3u);
  EXPECT_FALSE(reserved.packed());
  EXPECT_FALSE(reserved.unpacked());
}

TEST_F(Arm64Pdata, UnreadableOrTruncatedXdata) {
  add_entry(kText, 0x9000);  // no section holds it
  // 31 scopes and 31 code words declared in the last word of the section.
  w_.put<uint32_t>(kXdata + 0x1FC, xdata_header(4, true, false, 31, 31));
  add_entry(kText + 0x10, kXdata + 0x1FC);
  const auto& missing = entry(0);
  EXPECT_EQ(missing.flag(), FLAGS::UNPACKED);
  EXPECT_FALSE(missing.unpacked());
  const auto* cut = entry(1).unpacked();
  ASSERT_TRUE(cut);
  // Offsets follow the declared layout; the decoded parts stop where the file does.
  EXPECT_EQ(cut->epilog_scopes_offset, 4u);
  EXPECT_EQ(cut->unwind_code_offset, 4u + 31 * 4);
  EXPECT_EQ(cut->exception_handler_offset, 4u + 31 * 4 + 31 * 4);
  EXPECT_LT(cut->epilog_scopes.size(), 31u);
  EXPECT_LT(cut->unwind_code.size(), 31u * 4);
}

TEST(PeExceptions, DeclaredSizeBeyondTheSectionIsCapped) {
  for (uint16_t machine : {kArm64, kAmd64}) {
    PeWriter w(machine, true);
    w.add_section(".pdata", kPdata, 0x60);
    w.set_directory(3, kPdata, 0x7FFFFFF0);
    auto bin = PE::Parser::parse(w.build());
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->exceptions().size(), machine == kArm64 ? 0x60u / 8 : 0x60u / 12);

    PE::ParserConfig limited;
    limited.max_entries = 3;
    EXPECT_EQ(PE::Parser::parse(w.build(), limited)->exceptions().size(), 3u);
    PE::ParserConfig off;
    off.parse_exceptions = false;
    EXPECT_EQ(PE::Parser::parse(w.build(), off)->exceptions().size(), 0u);
  }
}

TEST(PeExceptions, X64UnwindInfoWithChainAndHandler) {
  PeWriter w(kAmd64, true);
  w.add_section(".text", kText, 0x100);
  w.add_section(".xdata", kXdata, 0x100);
  w.add_section(".pdata", kPdata, 0x100);
  // Entry 0: version 1, EHANDLER|UHANDLER, 3 codes (padded to 4), frame reg 5 offset 2.
  w.put<uint32_t>(kPdata, kText);
  w.put<uint32_t>(kPdata + 4, kText + 0x20);
  w.put<uint32_t>(kPdata + 8, kXdata);
  w.put<uint8_t>(kXdata, 1 | (3 << 3));
  w.put<uint8_t>(kXdata + 1, 10);
  w.put<uint8_t>(kXdata + 2, 3);
  w.put<uint8_t>(kXdata + 3, 5 | (2 << 4));
  w.put<uint32_t>(kXdata + 4 + 4 * 2, 0x1234);
  // Entry 1: CHAININFO pointing back at entry 0's range.
  w.put<uint32_t>(kPdata + 12, kText + 0x20);
  w.put<uint32_t>(kPdata + 16, kText + 0x30);
  w.put<uint32_t>(kPdata + 20, kXdata + 0x40);
  w.put<uint8_t>(kXdata + 0x40, 1 | (4 << 3));
  w.put<uint8_t>(kXdata + 0x42, 1);
  w.put<uint32_t>(kXdata + 0x40 + 4 + 2 * 2, kText);
  w.put<uint32_t>(kXdata + 0x40 + 8 + 2 * 2, kText + 0x20);
  w.put<uint32_t>(kXdata + 0x40 + 12 + 2 * 2, kXdata);
  w.set_directory(3, kPdata, 24);
  auto bin = PE::Parser::parse(w.build());
  ASSERT_TRUE(bin);
  ASSERT_EQ(bin->exceptions().size(), 2u);
  const auto* first = bin->exceptions()[0].as<PE::RuntimeFunctionX64>();
  ASSERT_TRUE(first && first->unwind_info());
  EXPECT_EQ(uint32_t(first->arch()), 2u);
  EXPECT_EQ(first->size(), 0x20u);
  EXPECT_EQ(first->unwind_info()->frame_reg, 5);
  EXPECT_EQ(first->unwind_info()->frame_reg_offset, 2);
  EXPECT_EQ(first->unwind_info()->handler, 0x1234u);
  const auto* second = bin->exceptions()[1].as<PE::RuntimeFunctionX64>();
  ASSERT_TRUE(second && second->unwind_info() && second->unwind_info()->chained);
  EXPECT_EQ(second->unwind_info()->chained->rva_start, kText);
  EXPECT_EQ(second->unwind_info()->chained->unwind_rva, kXdata);
  EXPECT_FALSE(second->unwind_info()->handler);
}

// --- hostile tables -------------------------------------------------------------------------

TEST(PeHostile, HeadersOutsideTheFileAreNotPe) {
  PeWriter w(kAmd64, true);
  w.add_section(".text", kText, 0x200);
  auto bytes = w.build();
  for (uint32_t lfanew : {0xFFFFFFF0u, uint32_t(bytes.size() - 2), 0u}) {
    auto copy = bytes;
    std::memcpy(copy.data() + 0x3C, &lfanew, 4);
    SpanStream s(copy);
    EXPECT_FALSE(PE::is_pe(s)) << lfanew;
    EXPECT_FALSE(PE::Parser::parse(copy)) << lfanew;
  }
  // A cut inside the optional header.
  bytes.resize(0x80);
  EXPECT_FALSE(PE::Parser::parse(bytes));
}

TEST(PeHostile, SectionCountBeyondTheFile) {
  PeWriter w(kAmd64, true);
  w.add_section(".text", kText, 0x200);
  auto bytes = w.build();
  const uint16_t many = 0xFFFF;
  std::memcpy(bytes.data() + 0x46, &many, 2);
  auto bin = PE::Parser::parse(bytes);
  ASSERT_TRUE(bin);
  EXPECT_LE(bin->sections().size(), bytes.size() / 40);
}

TEST(PeHostile, ImportAndExportTablesThatNeverEnd) {
  PeWriter w(kAmd64, true);
  w.add_section(".rdata", 0x2000, 0x1000);
  // Import descriptors filling the section, each lookup table pointing at non-zero words that
  // run to the end of the section.
  for (uint32_t at = 0x2000; at < 0x3000; at += 4) w.put<uint32_t>(at, 0x2010);
  w.set_directory(1, 0x2000, 0x1000);
  // An export directory claiming 2^32-1 functions and names.
  w.put<uint32_t>(0x2000 + 20, 0xFFFFFFFF);
  w.put<uint32_t>(0x2000 + 24, 0xFFFFFFFF);
  w.set_directory(0, 0x2000, 0x28);
  auto bin = PE::Parser::parse(w.build());
  ASSERT_TRUE(bin);
  EXPECT_LE(bin->imports().size(), 0x1000u / 20);
  size_t total = 0;
  for (const auto& imp : bin->imports()) total += imp.entries.size();
  EXPECT_LE(total, w.build().size() / 8);
  ASSERT_TRUE(bin->get_export());
  EXPECT_LE(bin->get_export()->entries.size(), 0x1000u / 4);
}

TEST(PeHostile, RelocationAndResourceLoops) {
  PeWriter w(kAmd64, true);
  w.add_section(".reloc", 0x2000, 0x200);
  w.add_section(".rsrc", 0x3000, 0x200);
  // A relocation block of size 0 would never advance.
  w.put<uint32_t>(0x2000, 0x1000);
  w.put<uint32_t>(0x2004, 0);
  w.set_directory(5, 0x2000, 0x200);
  // A resource directory whose only entry is itself.
  w.put<uint16_t>(0x3000 + 14, 1);
  w.put<uint32_t>(0x3000 + 16, 3);
  w.put<uint32_t>(0x3000 + 20, 0x80000000u);
  w.set_directory(2, 0x3000, 0x200);
  auto bin = PE::Parser::parse(w.build());
  ASSERT_TRUE(bin);
  EXPECT_TRUE(bin->relocations().empty());
  EXPECT_TRUE(bin->resources().empty());
}

TEST(PeTables, RelocationsResourcesAndCertificates) {
  PeWriter w(kAmd64, true);
  w.add_section(".reloc", 0x2000, 0x200);
  w.add_section(".rsrc", 0x3000, 0x200);
  w.put<uint32_t>(0x2000, 0x1000);
  w.put<uint32_t>(0x2004, 12);
  w.put<uint16_t>(0x2008, 0xA010);  // DIR64 at +0x10
  w.put<uint16_t>(0x200A, 0x0000);  // padding (ABSOLUTE)
  w.set_directory(5, 0x2000, 12);
  // type 16 -> id 1 -> language 0x409 -> data.
  auto dir = [&](uint32_t at, uint32_t id, uint32_t target) {
    w.put<uint16_t>(0x3000 + at + 14, 1);
    w.put<uint32_t>(0x3000 + at + 16, id);
    w.put<uint32_t>(0x3000 + at + 20, target);
  };
  dir(0x00, 16, 0x80000000u | 0x20);
  dir(0x20, 1, 0x80000000u | 0x40);
  dir(0x40, 0x409, 0x60);
  w.put<uint32_t>(0x3060, 0x3100);
  w.put<uint32_t>(0x3064, 0x30);
  w.set_directory(2, 0x3000, 0x200);
  auto bytes = w.build();
  // A certificate table appended to the file (its directory holds a file offset).
  const uint32_t cert_at = static_cast<uint32_t>(bytes.size());
  bytes.resize(bytes.size() + 16, 0);
  const uint32_t len = 12;
  const uint16_t rev = 0x200, type = 2;
  std::memcpy(bytes.data() + cert_at, &len, 4);
  std::memcpy(bytes.data() + cert_at + 4, &rev, 2);
  std::memcpy(bytes.data() + cert_at + 6, &type, 2);
  const uint32_t dir_at = 0x44 + 20 + 112 + 4 * 8;
  std::memcpy(bytes.data() + dir_at, &cert_at, 4);
  const uint32_t cert_size = 16;
  std::memcpy(bytes.data() + dir_at + 4, &cert_size, 4);

  auto bin = PE::Parser::parse(bytes);
  ASSERT_TRUE(bin);
  ASSERT_EQ(bin->relocations().size(), 1u);
  ASSERT_EQ(bin->relocations()[0].entries.size(), 2u);
  EXPECT_EQ(bin->relocations()[0].entries[0].type, 0xA);
  EXPECT_EQ(bin->relocations()[0].entries[0].position, 0x10);
  ASSERT_EQ(bin->resources().size(), 1u);
  const auto& leaf = bin->resources()[0];
  ASSERT_EQ(leaf.path.size(), 3u);
  EXPECT_EQ(leaf.path[0].id, 16u);
  EXPECT_EQ(leaf.path[2].id, 0x409u);
  EXPECT_EQ(leaf.data_rva, 0x3100u);
  EXPECT_EQ(leaf.size, 0x30u);
  ASSERT_EQ(bin->signatures().size(), 1u);
  EXPECT_EQ(bin->signatures()[0].offset, cert_at);
  EXPECT_EQ(bin->signatures()[0].certificate_type, 2);
}

}  // namespace
