#pragma once
// The DWARF 5 codes the editor writes.
#include <cstdint>

namespace ZUVO::dwarf::detail {

inline constexpr uint16_t kDwarfVersion = 5;
inline constexpr uint8_t DW_UT_compile = 0x01;
inline constexpr uint8_t DW_CHILDREN_no = 0x00;
inline constexpr uint8_t DW_CHILDREN_yes = 0x01;

// Tags
inline constexpr uint16_t DW_TAG_array_type = 0x01;
inline constexpr uint16_t DW_TAG_class_type = 0x02;
inline constexpr uint16_t DW_TAG_enumeration_type = 0x04;
inline constexpr uint16_t DW_TAG_formal_parameter = 0x05;
inline constexpr uint16_t DW_TAG_lexical_block = 0x0b;
inline constexpr uint16_t DW_TAG_member = 0x0d;
inline constexpr uint16_t DW_TAG_pointer_type = 0x0f;
inline constexpr uint16_t DW_TAG_compile_unit = 0x11;
inline constexpr uint16_t DW_TAG_structure_type = 0x13;
inline constexpr uint16_t DW_TAG_subroutine_type = 0x15;
inline constexpr uint16_t DW_TAG_typedef = 0x16;
inline constexpr uint16_t DW_TAG_union_type = 0x17;
inline constexpr uint16_t DW_TAG_unspecified_parameters = 0x18;
inline constexpr uint16_t DW_TAG_subrange_type = 0x21;
inline constexpr uint16_t DW_TAG_base_type = 0x24;
inline constexpr uint16_t DW_TAG_const_type = 0x26;
inline constexpr uint16_t DW_TAG_enumerator = 0x28;
inline constexpr uint16_t DW_TAG_subprogram = 0x2e;
inline constexpr uint16_t DW_TAG_variable = 0x34;
inline constexpr uint16_t DW_TAG_volatile_type = 0x35;
inline constexpr uint16_t DW_TAG_unspecified_type = 0x3b;

// Attributes
inline constexpr uint16_t DW_AT_location = 0x02;
inline constexpr uint16_t DW_AT_name = 0x03;
inline constexpr uint16_t DW_AT_byte_size = 0x0b;
inline constexpr uint16_t DW_AT_bit_size = 0x0d;
inline constexpr uint16_t DW_AT_low_pc = 0x11;
inline constexpr uint16_t DW_AT_high_pc = 0x12;
inline constexpr uint16_t DW_AT_language = 0x13;
inline constexpr uint16_t DW_AT_const_value = 0x1c;
inline constexpr uint16_t DW_AT_producer = 0x25;
inline constexpr uint16_t DW_AT_prototyped = 0x27;
inline constexpr uint16_t DW_AT_count = 0x37;
inline constexpr uint16_t DW_AT_data_member_location = 0x38;
inline constexpr uint16_t DW_AT_declaration = 0x3c;
inline constexpr uint16_t DW_AT_encoding = 0x3e;
inline constexpr uint16_t DW_AT_external = 0x3f;
inline constexpr uint16_t DW_AT_frame_base = 0x40;
inline constexpr uint16_t DW_AT_type = 0x49;
inline constexpr uint16_t DW_AT_entry_pc = 0x52;
inline constexpr uint16_t DW_AT_ranges = 0x55;
inline constexpr uint16_t DW_AT_description = 0x5a;
inline constexpr uint16_t DW_AT_data_bit_offset = 0x6b;

// Forms
inline constexpr uint16_t DW_FORM_addr = 0x01;
inline constexpr uint16_t DW_FORM_data2 = 0x05;
inline constexpr uint16_t DW_FORM_data4 = 0x06;
inline constexpr uint16_t DW_FORM_data8 = 0x07;
inline constexpr uint16_t DW_FORM_data1 = 0x0b;
inline constexpr uint16_t DW_FORM_sdata = 0x0d;
inline constexpr uint16_t DW_FORM_strp = 0x0e;
inline constexpr uint16_t DW_FORM_udata = 0x0f;
inline constexpr uint16_t DW_FORM_ref4 = 0x13;
inline constexpr uint16_t DW_FORM_sec_offset = 0x17;
inline constexpr uint16_t DW_FORM_exprloc = 0x18;
inline constexpr uint16_t DW_FORM_flag_present = 0x19;

// Location operations
inline constexpr uint8_t DW_OP_addr = 0x03;
inline constexpr uint8_t DW_OP_reg0 = 0x50;
inline constexpr uint8_t DW_OP_regx = 0x90;
inline constexpr uint8_t DW_OP_fbreg = 0x91;
inline constexpr uint8_t DW_OP_call_frame_cfa = 0x9c;

// Base-type encodings
inline constexpr uint8_t DW_ATE_address = 0x01;
inline constexpr uint8_t DW_ATE_boolean = 0x02;
inline constexpr uint8_t DW_ATE_float = 0x04;
inline constexpr uint8_t DW_ATE_signed = 0x05;
inline constexpr uint8_t DW_ATE_signed_char = 0x06;
inline constexpr uint8_t DW_ATE_unsigned = 0x07;
inline constexpr uint8_t DW_ATE_unsigned_char = 0x08;
inline constexpr uint8_t DW_ATE_UTF = 0x10;

inline constexpr uint16_t DW_LANG_C_plus_plus = 0x0004;

// Range-list entries
inline constexpr uint8_t DW_RLE_end_of_list = 0x00;
inline constexpr uint8_t DW_RLE_start_end = 0x06;

}  // namespace ZUVO::dwarf::detail
