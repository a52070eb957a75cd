// Load configurations and hybrid metadata that no toolchain here writes: directories cut at
// every interesting Size, ARM64EC and x86 CHPE metadata, and hostile pointers and counts.
#include <gtest/gtest.h>

#include "pe_writer.hpp"
#include "zuvo/pe.hpp"

namespace {

using namespace ZUVO;
using FIELD = PE::LoadConfiguration::FIELD;
using zbtest::PeWriter;

constexpr uint16_t kAmd64 = 0x8664;
constexpr uint16_t kI386 = 0x14c;
constexpr uint32_t kRdata = 0x2000;
constexpr uint32_t kMeta = 0x3000;

// Writes a directory of `size` whose fields hold distinct values (0x100 + index, cut to width).
PeWriter image_with_load_config(bool is64, uint32_t size, uint32_t section_bytes = 0x400) {
  PeWriter w(is64 ? kAmd64 : kI386, is64, is64 ? 0x180000000 : 0x10000000);
  w.add_section(".rdata", kRdata, section_bytes);
  for (size_t i = 1; i < PE::LoadConfiguration::FIELD_COUNT; ++i) {
    const auto& f = PE::LoadConfiguration::info(FIELD(i));
    const uint32_t at = kRdata + (is64 ? f.offset64 : f.offset32);
    const uint8_t width = is64 ? f.width64 : f.width32;
    const uint64_t value = 0x100 + i;
    for (uint8_t b = 0; b < width; ++b) {
      if (at + b < kRdata + section_bytes) w.put<uint8_t>(at + b, uint8_t(value >> (8 * b)));
    }
  }
  w.put<uint32_t>(kRdata, size);
  w.set_directory(10, kRdata, size);
  return w;
}

uint64_t expected_value(size_t index, uint8_t width) {
  const uint64_t v = 0x100 + index;
  return width >= 8 ? v : v & ((uint64_t{1} << (8 * width)) - 1);
}

void check_presence(const PE::LoadConfiguration& lc, bool is64, uint64_t limit) {
  for (size_t i = 0; i < PE::LoadConfiguration::FIELD_COUNT; ++i) {
    const auto& f = PE::LoadConfiguration::info(FIELD(i));
    const uint64_t end = is64 ? f.offset64 + f.width64 : f.offset32 + f.width32;
    SCOPED_TRACE(f.name);
    ASSERT_EQ(lc.has(FIELD(i)), i == 0 || end <= limit);
    if (i != 0 && lc.has(FIELD(i))) {
      EXPECT_EQ(lc.get(FIELD(i)), expected_value(i, is64 ? f.width64 : f.width32));
    }
  }
}

struct SizeCase {
  bool is64;
  uint32_t size;
};

class LoadConfigSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LoadConfigSize, FieldsExistExactlyInsideSize) {
  const auto [is64, size] = GetParam();
  auto bin = PE::Parser::parse(image_with_load_config(is64, size).build());
  ASSERT_TRUE(bin);
  const PE::LoadConfiguration* lc = bin->load_configuration();
  ASSERT_TRUE(lc);
  EXPECT_EQ(lc->size(), size);
  check_presence(*lc, is64, size);
  EXPECT_EQ(lc->code_integrity().has_value(), (is64 ? 0xA0u : 0x68u) <= size);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, LoadConfigSize,
    ::testing::Values(
        // PE32+: before/after SecurityCookie, inside CodeIntegrity, around CHPEMetadataPointer,
        // the full directory and more than the layout knows.
        SizeCase{true, 0x40}, SizeCase{true, 0x60}, SizeCase{true, 0x70}, SizeCase{true, 0x94},
        SizeCase{true, 0x96}, SizeCase{true, 0xA0}, SizeCase{true, 0xC8}, SizeCase{true, 0xCC},
        SizeCase{true, 0xD0}, SizeCase{true, 0x147}, SizeCase{true, 0x148}, SizeCase{true, 0x300},
        // PE32.
        SizeCase{false, 0x40}, SizeCase{false, 0x48}, SizeCase{false, 0x4A}, SizeCase{false, 0x5C},
        SizeCase{false, 0x68}, SizeCase{false, 0x80}, SizeCase{false, 0xC4}, SizeCase{false, 0x300}),
    [](const ::testing::TestParamInfo<SizeCase>& p) {
      return std::string(p.param.is64 ? "pe32plus_" : "pe32_") + std::to_string(p.param.size);
    });

TEST(LoadConfigWritten, FieldsBeyondTheFileAreAbsent) {
  // The section holds 0xB0 bytes of the directory although it claims 0x148.
  auto bin = PE::Parser::parse(image_with_load_config(true, 0x148, 0xB0).build());
  ASSERT_TRUE(bin && bin->load_configuration());
  check_presence(*bin->load_configuration(), true, 0xB0);
}

TEST(LoadConfigWritten, UnmappedDirectoryGivesNone) {
  PeWriter w = image_with_load_config(true, 0x148);
  w.set_directory(10, 0x9000, 0x148);
  auto bin = PE::Parser::parse(w.build());
  ASSERT_TRUE(bin);
  EXPECT_EQ(bin->load_configuration(), nullptr);
}

// --- ARM64EC metadata ------------------------------------------------------------------------

struct Arm64ecImage {
  PeWriter writer{kAmd64, true};
  Arm64ecImage(uint32_t version, uint64_t pointer) {
    writer.add_section(".rdata", kRdata, 0x400);
    writer.add_section(".meta", kMeta, 0x400);
    writer.put<uint32_t>(kRdata, 0x148);
    writer.put<uint64_t>(kRdata + 0xC8, pointer);
    writer.set_directory(10, kRdata, 0x148);
    // Version, then the 22 words after it hold 0x1000 + their index.
    writer.put<uint32_t>(kMeta, version);
    for (uint32_t i = 1; i < 23; ++i) writer.put<uint32_t>(kMeta + i * 4, 0x1000 + i);
    // Tables: CodeMap (2 entries), CodeRangesToEntryPoints (1), RedirectionMetadata (3).
    set_table(1, 2, 0x3100, 2);
    set_table(3, 12, 0x3200, 1);
    set_table(4, 13, 0x3300, 3);
    writer.put<uint32_t>(0x3100, 0x1001);  // type 1 (ARM64EC) at 0x1000
    writer.put<uint32_t>(0x3104, 0x200);
    writer.put<uint32_t>(0x3108, 0x2002);  // type 2 (x64) at 0x2000
    writer.put<uint32_t>(0x310C, 0x80);
    writer.put<uint32_t>(0x3200, 0x1000);
    writer.put<uint32_t>(0x3204, 0x1200);
    writer.put<uint32_t>(0x3208, 0x1010);
    for (uint32_t i = 0; i < 3; ++i) {
      writer.put<uint32_t>(0x3300 + i * 8, 0x5000 + i);
      writer.put<uint32_t>(0x3304 + i * 8, 0x6000 + i);
    }
  }
  void set_table(uint32_t rva_row, uint32_t count_row, uint32_t rva, uint32_t count) {
    writer.put<uint32_t>(kMeta + rva_row * 4, rva);
    writer.put<uint32_t>(kMeta + count_row * 4, count);
  }
  std::unique_ptr<PE::Binary> parse(const PE::ParserConfig& config = PE::ParserConfig::all()) {
    return PE::Parser::parse(writer.build(), config);
  }
};

TEST(Arm64ecMetadata, FieldsAndTablesDecoded) {
  for (uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    Arm64ecImage image(version, 0x180000000 + kMeta);
    auto bin = image.parse();
    ASSERT_TRUE(bin && bin->load_configuration());
    const auto* meta = bin->load_configuration()->chpe_metadata();
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->kind(), PE::CHPEMetadata::KIND::ARM64);
    EXPECT_EQ(uint32_t(meta->kind()), 1u);
    EXPECT_EQ(meta->version(), version);
    EXPECT_EQ(meta->rva(), kMeta);
    const auto& m = static_cast<const PE::CHPEMetadataARM64&>(*meta);
    EXPECT_EQ(m.code_map(), 0x3100u);
    EXPECT_EQ(m.code_map_count(), 2u);
    EXPECT_EQ(m.code_ranges_to_entrypoints(), 0x3200u);
    EXPECT_EQ(m.redirection_metadata(), 0x3300u);
    EXPECT_EQ(m.os_arm64x_dispatch_call_no_redirect(), 0x1005u);
    EXPECT_EQ(m.os_arm64x_dispatch_ret(), 0x1006u);
    EXPECT_EQ(m.os_arm64x_dispatch_call(), 0x1007u);
    EXPECT_EQ(m.os_arm64x_dispatch_icall(), 0x1008u);
    EXPECT_EQ(m.os_arm64x_dispatch_icall_cfg(), 0x1009u);
    EXPECT_EQ(m.alternate_entry_point(), 0x100Au);
    EXPECT_EQ(m.auxiliary_iat(), 0x100Bu);
    EXPECT_EQ(m.code_ranges_to_entry_points_count(), 1u);
    EXPECT_EQ(m.redirection_metadata_count(), 3u);
    EXPECT_EQ(m.get_x64_information_function_pointer(), 0x100Eu);
    EXPECT_EQ(m.set_x64_information_function_pointer(), 0x100Fu);
    EXPECT_EQ(m.extra_rfe_table(), 0x1010u);
    EXPECT_EQ(m.extra_rfe_table_size(), 0x1011u);
    EXPECT_EQ(m.os_arm64x_dispatch_fptr(), 0x1012u);
    EXPECT_EQ(m.auxiliary_iat_copy(), 0x1013u);
    // Fields of version 2 read as 0 in version 1.
    EXPECT_EQ(m.auxiliary_delay_import(), version >= 2 ? 0x1014u : 0u);
    EXPECT_EQ(m.auxiliary_delay_import_copy(), version >= 2 ? 0x1015u : 0u);
    EXPECT_EQ(m.bitfield_info(), version >= 2 ? 0x1016u : 0u);

    ASSERT_EQ(m.code_ranges().size(), 2u);
    EXPECT_EQ(m.code_ranges()[0].type(), PE::CHPEMetadataARM64::range_entry_t::TYPE::ARM64EC);
    EXPECT_EQ(m.code_ranges()[0].start(), 0x1000u);
    EXPECT_EQ(m.code_ranges()[0].end(), 0x1200u);
    EXPECT_EQ(m.code_ranges()[1].type(), PE::CHPEMetadataARM64::range_entry_t::TYPE::AMD64);
    ASSERT_EQ(m.code_range_entry_points().size(), 1u);
    EXPECT_EQ(m.code_range_entry_points()[0].entrypoint, 0x1010u);
    ASSERT_EQ(m.redirections().size(), 3u);
    EXPECT_EQ(m.redirections()[2].src, 0x5002u);
    EXPECT_EQ(m.redirections()[2].dst, 0x6002u);
  }
}

TEST(Arm64ecMetadata, AbsentForZeroOrUnmappablePointers) {
  for (uint64_t pointer : {uint64_t{0}, uint64_t{0x180000000 + 0x9000}, uint64_t{0x1000},
                           uint64_t{0x180000000 + kMeta + 0x3F0}}) {
    SCOPED_TRACE(pointer);
    auto bin = Arm64ecImage(1, pointer).parse();
    ASSERT_TRUE(bin && bin->load_configuration());
    EXPECT_EQ(bin->load_configuration()->chpe_metadata_pointer(), pointer);
    EXPECT_EQ(bin->load_configuration()->chpe_metadata(), nullptr);
  }
}

TEST(Arm64ecMetadata, SwitchedOffByConfiguration) {
  PE::ParserConfig config;
  config.parse_arm64x = false;
  auto bin = Arm64ecImage(2, 0x180000000 + kMeta).parse(config);
  ASSERT_TRUE(bin && bin->load_configuration());
  EXPECT_EQ(bin->load_configuration()->chpe_metadata(), nullptr);
}

TEST(Arm64ecMetadata, HugeCountsAreCappedByTheFile) {
  Arm64ecImage image(1, 0x180000000 + kMeta);
  image.set_table(1, 2, 0x3100, 0xFFFFFFFF);
  image.set_table(4, 13, 0x3300, 0x7FFFFFFF);
  auto bin = image.parse();
  ASSERT_TRUE(bin && bin->load_configuration() && bin->load_configuration()->chpe_metadata());
  const auto& m = static_cast<const PE::CHPEMetadataARM64&>(*bin->load_configuration()->chpe_metadata());
  EXPECT_EQ(m.code_map_count(), 0xFFFFFFFFu);
  // The table runs to the end of .meta: (0x3400 - 0x3100) / 8 entries.
  EXPECT_EQ(m.code_ranges().size(), 0x60u);
  EXPECT_EQ(m.redirections().size(), 0x20u);

  PE::ParserConfig limited;
  limited.max_entries = 5;
  auto capped = image.parse(limited);
  ASSERT_TRUE(capped && capped->load_configuration()->chpe_metadata());
  EXPECT_EQ(static_cast<const PE::CHPEMetadataARM64&>(*capped->load_configuration()->chpe_metadata())
                .code_ranges().size(), 5u);
}

TEST(ChpeX86Metadata, DecodedForI386Images) {
  PeWriter w(kI386, false, 0x10000000);
  w.add_section(".rdata", kRdata, 0x400);
  w.add_section(".meta", kMeta, 0x100);
  w.put<uint32_t>(kRdata, 0xC4);
  w.put<uint32_t>(kRdata + 0x7C, 0x10000000 + kMeta);
  w.set_directory(10, kRdata, 0xC4);
  w.put<uint32_t>(kMeta, 2);  // version 2: CompilerIATPointer, no rdtsc helper
  for (uint32_t i = 1; i <= 11; ++i) w.put<uint32_t>(kMeta + i * 4, 0x2000 + i);
  w.put<uint32_t>(kMeta + 4, kMeta + 0x80);  // the code ranges
  w.put<uint32_t>(kMeta + 8, 2);
  w.put<uint32_t>(kMeta + 0x80, 0x1001);
  w.put<uint32_t>(kMeta + 0x84, 0x40);
  auto bin = PE::Parser::parse(w.build());
  ASSERT_TRUE(bin && bin->load_configuration());
  const auto* meta = bin->load_configuration()->chpe_metadata();
  ASSERT_TRUE(meta);
  ASSERT_EQ(meta->kind(), PE::CHPEMetadata::KIND::X86);
  const auto& m = static_cast<const PE::CHPEMetadataX86&>(*meta);
  EXPECT_EQ(m.version(), 2u);
  EXPECT_EQ(m.wowa64_exception_handler_function_pointer(), 0x2003u);
  EXPECT_EQ(m.wowa64_dispatch_jump_function_pointer(), 0x2009u);
  EXPECT_EQ(m.compiler_iat_pointer(), 0x200Au);
  EXPECT_EQ(m.wowa64_rdtsc_function_pointer(), 0u);
  ASSERT_EQ(m.code_ranges().size(), 2u);
  EXPECT_TRUE(m.code_ranges()[0].is_native());
  EXPECT_EQ(m.code_ranges()[0].start(), 0x1000u);
}

}  // namespace
