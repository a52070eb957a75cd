// Every format and architecture pair: the sample unit is written, passes llvm-dwarfdump's
// verifier, and llvm-dwarfdump finds every entry with the attributes it was given.
#include <gtest/gtest.h>

#include "commands.h"
#include "dwarf_dump.hpp"
#include "output_dir.hpp"
#include "sample_unit.hpp"
#include "zuvo/dwarf/editor.hpp"

namespace zbtest::dwarf {
namespace {

using ZUVO::dwarf::Editor;
using FORMAT = Editor::FORMAT;
using ARCH = Editor::ARCH;

struct ContainerCase {
  const char* label;
  FORMAT format;
  ARCH arch;
  const char* file_format;   // as llvm-dwarfdump names the container
  const char* header_fact;   // a line llvm-readobj --file-headers shows for the container
  const char* first_register;   // how llvm-dwarfdump shows the location of the first parameter
  const char* second_register;  // ... and of the second, given as a sub-register
  int64_t local_offset;     // the stack variable 16 bytes below the entry stack pointer, from the CFA
  int64_t argument_offset;  // the one 16 bytes above it, from the CFA
  int address_size;
};

const ContainerCase kCases[] = {
    {"elf_x86_64", FORMAT::ELF, ARCH::X86_64, "elf64-x86-64", "Type: Executable", "DW_OP_reg5 RDI", "DW_OP_reg4 RSI", -24, 8, 8},
    {"elf_x86", FORMAT::ELF, ARCH::X86, "elf32-i386", "Type: Executable", "DW_OP_reg1 ECX", "DW_OP_reg2 EDX", -20, 12, 4},
    {"elf_aarch64", FORMAT::ELF, ARCH::AARCH64, "elf64-littleaarch64", "Type: Executable", "DW_OP_reg0 W0", "DW_OP_reg1 W1", -16, 16, 8},
    {"elf_armv7", FORMAT::ELF, ARCH::ARMV7, "elf32-littlearm", "Type: Executable", "DW_OP_reg0 R0", "DW_OP_reg1 R1", -16, 16, 4},
    {"macho_x86_64", FORMAT::MACHO, ARCH::X86_64, "Mach-O 64-bit x86-64", "FileType: DWARFSymbol", "DW_OP_reg5 RDI", "DW_OP_reg4 RSI", -24, 8, 8},
    {"macho_x86", FORMAT::MACHO, ARCH::X86, "Mach-O 32-bit i386", "FileType: DWARFSymbol", "DW_OP_reg1 ECX", "DW_OP_reg2 EDX", -20, 12, 4},
    {"macho_aarch64", FORMAT::MACHO, ARCH::AARCH64, "Mach-O arm64", "FileType: DWARFSymbol", "DW_OP_reg0 W0", "DW_OP_reg1 W1", -16, 16, 8},
    {"macho_armv7", FORMAT::MACHO, ARCH::ARMV7, "Mach-O arm", "FileType: DWARFSymbol", "DW_OP_reg0 R0", "DW_OP_reg1 R1", -16, 16, 4},
    {"pe_x86_64", FORMAT::PE, ARCH::X86_64, "COFF-x86-64", "Magic: 0x20B", "DW_OP_reg5 RDI", "DW_OP_reg4 RSI", -24, 8, 8},
    {"pe_x86", FORMAT::PE, ARCH::X86, "COFF-i386", "Magic: 0x10B", "DW_OP_reg1 ECX", "DW_OP_reg2 EDX", -20, 12, 4},
    {"pe_aarch64", FORMAT::PE, ARCH::AARCH64, "COFF-ARM64", "Magic: 0x20B", "DW_OP_reg0 W0", "DW_OP_reg1 W1", -16, 16, 8},
    {"pe_armv7", FORMAT::PE, ARCH::ARMV7, "COFF-ARM", "Magic: 0x10B", "DW_OP_reg0 R0", "DW_OP_reg1 R1", -16, 16, 4},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.label; }

class ContainerTest : public ::testing::TestWithParam<ContainerCase> {
protected:
  // Writes the sample for the case and returns the path.
  std::string write_sample() {
    const ContainerCase& c = GetParam();
    auto editor = Editor::create(c.format, c.arch);
    EXPECT_NE(editor, nullptr);
    if (!editor) return {};
    build_sample_unit(*editor, layout_);
    const std::string path = (fresh_output_dir() / "sample.dwarf").string();
    EXPECT_TRUE(editor->write(path));
    return path;
  }

  const DumpedEntry& unit_of(const std::vector<DumpedEntry>& units) {
    EXPECT_EQ(units.size(), 1u);
    return units.front();
  }

  SampleLayout layout_;
};

std::string hex(uint64_t value, int address_size) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llx", address_size == 8 ? 16 : 8, static_cast<unsigned long long>(value));
  return text;
}

TEST_P(ContainerTest, VerifierFindsNoErrorInTheContainerAsked) {
  const std::string path = write_sample();
  const std::string report = verify(path);
  EXPECT_NE(report.find(std::string("file format ") + GetParam().file_format), std::string::npos) << report;
  EXPECT_NE(report.find("Verifying unit: 1 / 1"), std::string::npos) << report;
  EXPECT_NE(report.find("No errors."), std::string::npos) << report;
  const std::string headers = run_command(std::string(LLVM_READOBJ) + " --file-headers " + quoted(path) + " 2>&1");
  EXPECT_NE(headers.find(GetParam().header_fact), std::string::npos) << headers;
}

TEST_P(ContainerTest, UnitCarriesProducerLanguageAndCodeRanges) {
  const auto units = dump_units(write_sample());
  ASSERT_FALSE(units.empty());
  const DumpedEntry& unit = unit_of(units);
  EXPECT_EQ(unit.tag, "DW_TAG_compile_unit");
  EXPECT_EQ(unit.attribute("DW_AT_producer"), std::string("\"") + kSampleProducer + "\"");
  EXPECT_EQ(unit.attribute("DW_AT_language"), "DW_LANG_C_plus_plus");
  EXPECT_EQ(unit.name(), "sample.dwarf");
  // add_numbers, scale and entry: the first two touch and merge, the third stands apart.
  const std::string ranges = unit.attribute("DW_AT_ranges");
  const int size = GetParam().address_size;
  EXPECT_NE(ranges.find("[" + hex(layout_.add_numbers, size) + ", " + hex(layout_.scale_end, size) + ")"), std::string::npos) << ranges;
  EXPECT_NE(ranges.find("[" + hex(layout_.entry, size) + ", " + hex(layout_.entry_end, size) + ")"), std::string::npos) << ranges;
}

TEST_P(ContainerTest, TypesCarryNamesSizesEncodingsAndMembers) {
  const auto units = dump_units(write_sample());
  ASSERT_FALSE(units.empty());
  const DumpedEntry& unit = unit_of(units);

  struct BaseCase {
    const char* name;
    const char* size;
    const char* encoding;
  };
  for (const BaseCase& b : {BaseCase{"int32_t", "4", "DW_ATE_signed"}, BaseCase{"uint8_t", "1", "DW_ATE_unsigned"},
                            BaseCase{"bool", "1", "DW_ATE_boolean"}, BaseCase{"float", "4", "DW_ATE_float"},
                            BaseCase{"char", "1", "DW_ATE_signed_char"}, BaseCase{"wchar16", "2", "DW_ATE_UTF"}}) {
    const DumpedEntry* base = unit.child("DW_TAG_base_type", b.name);
    ASSERT_NE(base, nullptr) << b.name;
    EXPECT_EQ(base->attribute("DW_AT_byte_size"), b.size) << b.name;
    EXPECT_EQ(base->attribute("DW_AT_encoding"), b.encoding) << b.name;
  }

  const DumpedEntry* point = unit.child("DW_TAG_structure_type", "point");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->attribute("DW_AT_byte_size"), "24");
  struct MemberCase {
    const char* name;
    const char* type;
    const char* location;  // byte offset, or empty for the bit field
  };
  for (const MemberCase& m : {MemberCase{"x", "\"int32_t\"", "0"}, MemberCase{"y", "\"int32_t\"", "4"},
                              MemberCase{"ready", "\"bool\"", "9"}, MemberCase{"tag", "\"char\"", "10"},
                              MemberCase{"next", "\"point *\"", "16"}}) {
    const DumpedEntry* member = point->child("DW_TAG_member", m.name);
    ASSERT_NE(member, nullptr) << m.name;
    EXPECT_NE(member->attribute("DW_AT_type").find(m.type), std::string::npos) << m.name;
    EXPECT_EQ(member->attribute("DW_AT_data_member_location"), m.location) << m.name;
  }
  const DumpedEntry* flags = point->child("DW_TAG_member", "flags");
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(flags->attribute("DW_AT_bit_size"), "3");
  EXPECT_EQ(flags->attribute("DW_AT_data_bit_offset"), "66");
  EXPECT_FALSE(flags->has("DW_AT_data_member_location"));

  const DumpedEntry* value = unit.child("DW_TAG_union_type", "value");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->attribute("DW_AT_byte_size"), "8");
  EXPECT_EQ(value->children.size(), 3u);
  const DumpedEntry* widget = unit.child("DW_TAG_class_type", "widget");
  ASSERT_NE(widget, nullptr);
  ASSERT_NE(widget->child("DW_TAG_member", "id"), nullptr);

  const DumpedEntry* color = unit.child("DW_TAG_enumeration_type", "color");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->attribute("DW_AT_byte_size"), "4");
  EXPECT_NE(color->attribute("DW_AT_type").find("\"uint32_t\""), std::string::npos);
  std::vector<std::pair<std::string, std::string>> values;
  for (const DumpedEntry& e : color->children) values.emplace_back(e.name(), e.attribute("DW_AT_const_value"));
  const std::vector<std::pair<std::string, std::string>> expected{{"RED", "0"}, {"GREEN", "1"}, {"BLUE", "7"}, {"NONE", "-2"}};
  EXPECT_EQ(values, expected);

  const DumpedEntry* alias = unit.child("DW_TAG_typedef", "point_t");
  ASSERT_NE(alias, nullptr);
  EXPECT_NE(alias->attribute("DW_AT_type").find("\"point\""), std::string::npos);

  // An array type is written without the name it was made with, as C has none for it.
  const DumpedEntry* array = unit.child("DW_TAG_array_type", "");
  ASSERT_NE(array, nullptr);
  EXPECT_FALSE(array->has("DW_AT_name"));
  EXPECT_NE(array->attribute("DW_AT_type").find("\"int32_t\""), std::string::npos);
  ASSERT_EQ(array->children.size(), 1u);
  EXPECT_EQ(array->children[0].attribute("DW_AT_count"), "3");

  const DumpedEntry* callback = unit.child("DW_TAG_subroutine_type", "int32_t (int32_t, int32_t)");
  ASSERT_NE(callback, nullptr);
  EXPECT_NE(callback->attribute("DW_AT_type").find("\"int32_t\""), std::string::npos);
  ASSERT_EQ(callback->children.size(), 2u);
  for (const DumpedEntry& parameter : callback->children) {
    EXPECT_EQ(parameter.tag, "DW_TAG_formal_parameter");
    EXPECT_NE(parameter.attribute("DW_AT_type").find("\"int32_t\""), std::string::npos);
  }

  const DumpedEntry* logger = unit.child("DW_TAG_subroutine_type", "int32_t (int32_t, ...)");
  ASSERT_NE(logger, nullptr);
  ASSERT_EQ(logger->children.size(), 2u);
  EXPECT_EQ(logger->children[0].tag, "DW_TAG_formal_parameter");
  EXPECT_EQ(logger->children[1].tag, "DW_TAG_unspecified_parameters");

  ASSERT_NE(unit.child("DW_TAG_unspecified_type", "opaque_t"), nullptr);

  // Pointers through the variables that use them: the callback pointer and void*.
  const DumpedEntry* handler = unit.child("DW_TAG_variable", "handler");
  ASSERT_NE(handler, nullptr);
  EXPECT_NE(handler->attribute("DW_AT_type").find("int32_t (*)(int32_t, int32_t)"), std::string::npos)
      << handler->attribute("DW_AT_type");
  const DumpedEntry* cookie = unit.child("DW_TAG_variable", "cookie");
  ASSERT_NE(cookie, nullptr);
  EXPECT_NE(cookie->attribute("DW_AT_type").find("\"void *\""), std::string::npos) << cookie->attribute("DW_AT_type");
}

TEST_P(ContainerTest, FunctionsCarryRangesParametersFramesBlocksAndDescriptions) {
  const auto units = dump_units(write_sample());
  ASSERT_FALSE(units.empty());
  const DumpedEntry& unit = unit_of(units);
  const ContainerCase& c = GetParam();
  const int size = c.address_size;

  const DumpedEntry* add = unit.child("DW_TAG_subprogram", "add_numbers");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->attribute("DW_AT_low_pc"), hex(layout_.add_numbers, size));
  EXPECT_EQ(add->attribute("DW_AT_high_pc"), hex(layout_.add_numbers_end, size));
  EXPECT_EQ(add->attribute("DW_AT_external"), "true");
  EXPECT_NE(add->attribute("DW_AT_type").find("\"int32_t\""), std::string::npos);
  EXPECT_EQ(add->attribute("DW_AT_description"), "\"adds two numbers\\nand the first counter\"");
  const DumpedEntry* a = add->child("DW_TAG_formal_parameter", "a");
  const DumpedEntry* b = add->child("DW_TAG_formal_parameter", "b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->attribute("DW_AT_location"), c.first_register);
  EXPECT_EQ(b->attribute("DW_AT_location"), c.second_register);
  const DumpedEntry* tmp = add->child("DW_TAG_variable", "tmp");
  ASSERT_NE(tmp, nullptr);
  EXPECT_EQ(tmp->attribute("DW_AT_location"), "DW_OP_fbreg " + std::to_string(c.local_offset));
  // An offset above the entry stack pointer stays above it.
  const DumpedEntry* spilled = add->child("DW_TAG_variable", "spilled");
  ASSERT_NE(spilled, nullptr);
  EXPECT_EQ(spilled->attribute("DW_AT_location"), "DW_OP_fbreg +" + std::to_string(c.argument_offset));
  EXPECT_NE(spilled->attribute("DW_AT_type").find("\"const volatile int32_t\""), std::string::npos)
      << spilled->attribute("DW_AT_type");
  EXPECT_EQ(add->attribute("DW_AT_frame_base"), "DW_OP_call_frame_cfa");

  const DumpedEntry* block = add->child("DW_TAG_lexical_block", "");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->attribute("DW_AT_low_pc"), hex(layout_.add_numbers + 4, size));
  EXPECT_EQ(block->attribute("DW_AT_high_pc"), hex(layout_.add_numbers + 12, size));
  EXPECT_EQ(block->attribute("DW_AT_description"), "\"loads the counter\"");
  const DumpedEntry* inner = block->child("DW_TAG_lexical_block", "");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->attribute("DW_AT_high_pc"), hex(layout_.add_numbers + 8, size));
  EXPECT_EQ(inner->attribute("DW_AT_description"), "\"one instruction\"");

  const DumpedEntry* scale = unit.child("DW_TAG_subprogram", "scale");
  ASSERT_NE(scale, nullptr);
  EXPECT_FALSE(scale->has("DW_AT_external"));
  EXPECT_FALSE(scale->has("DW_AT_low_pc"));
  EXPECT_EQ(scale->attribute("DW_AT_entry_pc"), hex(layout_.scale, size));
  const std::string ranges = scale->attribute("DW_AT_ranges");
  const std::string later = "[" + hex(layout_.scale + 0x10, size) + ", " + hex(layout_.scale_end, size) + ")";
  const std::string earlier = "[" + hex(layout_.scale, size) + ", " + hex(layout_.scale + 0x10, size) + ")";
  ASSERT_NE(ranges.find(later), std::string::npos) << ranges;
  ASSERT_NE(ranges.find(earlier), std::string::npos) << ranges;
  EXPECT_LT(ranges.find(earlier), ranges.find(later)) << "the range holding the entry point comes first";
  const DumpedEntry* parameter = scale->child("DW_TAG_formal_parameter", "value");
  ASSERT_NE(parameter, nullptr);
  EXPECT_EQ(parameter->attribute("DW_AT_location"), c.first_register);

  const DumpedEntry* entry = unit.child("DW_TAG_subprogram", "entry");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->has("DW_AT_type")) << "a void function has no return type";
  EXPECT_EQ(entry->attribute("DW_AT_external"), "true");
}

TEST_P(ContainerTest, VariablesCarryAddressesTypesFlagsAndDescriptions) {
  const auto units = dump_units(write_sample());
  ASSERT_FALSE(units.empty());
  const DumpedEntry& unit = unit_of(units);
  const int size = GetParam().address_size;

  const DumpedEntry* counters = unit.child("DW_TAG_variable", "counters");
  ASSERT_NE(counters, nullptr);
  EXPECT_EQ(counters->attribute("DW_AT_location"), "DW_OP_addr 0x" + [&] {
    char text[20];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(layout_.counters));
    return std::string(text);
  }());
  // llvm-dwarfdump names the unnamed array type from its element and count.
  EXPECT_NE(counters->attribute("DW_AT_type").find("\"int32_t[3]\""), std::string::npos)
      << counters->attribute("DW_AT_type");
  EXPECT_EQ(counters->attribute("DW_AT_external"), "true");
  EXPECT_EQ(counters->attribute("DW_AT_description"), "\"call counts\"");

  const DumpedEntry* total = unit.child("DW_TAG_variable", "total");
  ASSERT_NE(total, nullptr);
  EXPECT_FALSE(total->has("DW_AT_external"));
  EXPECT_FALSE(total->has("DW_AT_description"));
  EXPECT_NE(total->attribute("DW_AT_type").find("\"int64_t\""), std::string::npos);
  (void)size;
}

INSTANTIATE_TEST_SUITE_P(AllPairs, ContainerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ContainerCase>& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace zbtest::dwarf
