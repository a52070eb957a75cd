/*
 * Builds a compilation unit holding at least one entry of each kind the editor can create, placed
 * at addresses from a SampleLayout. Parameter registers come from sample_registers for the
 * editor's architecture. Extra variables at the end give each type that no function or variable
 * uses a name debuggers can look up. Created types are held by local owners until the function
 * returns, so references passed to members and variables stay valid.
 */
#include "sample_unit.hpp"

namespace zbtest::dwarf {

using namespace ZUVO::dwarf;
using Encoding = editor::BaseType::ENCODING;
using Kind = editor::StructType::TYPE;

// The first name is a full register and the second a sub-register of the next argument register.
// An ARCH value outside the four cases gives two empty names.
SampleRegisters sample_registers(Editor::ARCH arch) {
  switch (arch) {
    case Editor::ARCH::X86_64: return {"rdi", "esi"};
    case Editor::ARCH::X86: return {"ecx", "dx"};
    case Editor::ARCH::AARCH64: return {"x0", "w1"};
    case Editor::ARCH::ARMV7: return {"r0", "r1"};
  }
  return {};
}

void build_sample_unit(Editor& editor, const SampleLayout& layout) {
  auto unit = editor.create_compilation_unit();
  unit->set_producer(kSampleProducer);

  auto void_type = unit->create_void_type();
  auto int32 = unit->create_base_type("int32_t", 4, Encoding::SIGNED);
  auto int64 = unit->create_base_type("int64_t", 8, Encoding::SIGNED);
  auto uint8 = unit->create_base_type("uint8_t", 1, Encoding::UNSIGNED);
  auto boolean = unit->create_base_type("bool", 1, Encoding::BOOLEAN);
  auto single = unit->create_base_type("float", 4, Encoding::FLOAT);
  auto wide_char = unit->create_base_type("wchar16", 2, Encoding::UNSIGNED_CHAR);
  auto character = unit->create_base_type("char", 1, Encoding::SIGNED_CHAR);

  auto point = unit->create_structure("point", Kind::STRUCT);
  // The 24 bytes hold x at 0, y at 4, a 3-bit field at bit 66 (bit 2 of byte 8), ready at 9, tag
  // at 10 and an 8-byte pointer at 16.
  point->set_size(24);
  point->add_member("x", *int32, 0);
  point->add_member("y", *int32, 4);
  point->add_bitfield("flags", *uint8, 3, 8 * 8 + 2);
  point->add_member("ready", *boolean, 9);
  point->add_member("tag", *character, 10);
  // The pointer is made before "next" is added, so the struct refers to itself.
  auto point_pointer = point->pointer_to();
  point->add_member("next", *point_pointer, 16);

  auto value = unit->create_structure("value", Kind::UNION);
  value->set_size(8);
  value->add_member("i", *int32, 0);
  value->add_member("f", *single, 0);
  value->add_member("l", *int64, 0);

  auto widget = unit->create_structure("widget", Kind::CLASS);
  widget->set_size(4);
  widget->add_member("id", *int32, 0);

  auto color = unit->create_enum("color");
  color->set_size(4);
  color->set_underlying_type(*unit->create_base_type("uint32_t", 4, Encoding::UNSIGNED));
  color->add_value("RED", 0);
  color->add_value("GREEN", 1);
  color->add_value("BLUE", 7);
  // A negative value under an unsigned underlying type.
  color->add_value("NONE", -2);

  auto point_alias = unit->create_typedef("point_t", *point);
  // The array is named with its C spelling.
  auto counters = unit->create_array("int32_t[3]", *int32, 3);
  auto callback = unit->create_function_type("int32_t (int32_t, int32_t)");
  callback->set_return_type(*int32);
  callback->add_parameter(*int32);
  callback->add_parameter(*int32);
  auto callback_pointer = callback->pointer_to();
  // `...` marked before the parameter it follows: it still comes last.
  auto logger = unit->create_function_type("int32_t (int32_t, ...)");
  logger->set_return_type(*int32);
  logger->set_variadic();
  logger->add_parameter(*int32);
  auto opaque = unit->create_generic_type("opaque_t");
  auto void_pointer = void_type->pointer_to();

  const SampleRegisters registers = sample_registers(editor.arch());
  auto add_numbers = unit->create_function("add_numbers");
  add_numbers->set_low_high(layout.add_numbers, layout.add_numbers_end);
  add_numbers->add_description("adds two numbers");
  add_numbers->add_description("and the first counter");
  add_numbers->set_return_type(*int32);
  // Parameters take their registers from the architecture, such as rdi and esi on x86-64.
  add_numbers->add_parameter("a", *int32)->assign_register(registers.first);
  add_numbers->add_parameter("b", *int32)->assign_register(registers.second);
  auto tmp = add_numbers->create_stack_variable("tmp");
  // -16 is stored as its two's-complement value, which places tmp below the entry stack pointer.
  tmp->set_stack_offset(static_cast<uint64_t>(kSampleLocalOffset));
  tmp->set_type(*int32);
  auto const_int32 = int32->const_of();
  auto volatile_int32 = int32->volatile_of();
  auto spilled = add_numbers->create_stack_variable("spilled");
  spilled->set_stack_offset(static_cast<uint64_t>(kSampleArgumentOffset));
  // Const applied over volatile gives a const volatile int32_t.
  spilled->set_type(*volatile_int32->const_of());
  // Covers [add_numbers+4, +12) with a nested block [+4, +8) sharing its start.
  auto block = add_numbers->add_lexical_block(layout.add_numbers + 4, layout.add_numbers + 12);
  block->add_description("loads the counter");
  block->add_block(layout.add_numbers + 4, layout.add_numbers + 8)->add_description("one instruction");
  add_numbers->set_external();

  const uint64_t scale_split = layout.scale + 0x10;
  auto scale = unit->create_function("scale");
  // With the default layout the ranges are [0x1050,0x1090) then [0x1040,0x1050). set_address keeps
  // the entry at 0x1040.
  scale->set_ranges({{scale_split, layout.scale_end}, {layout.scale, scale_split}});
  scale->set_address(layout.scale);
  scale->set_return_type(*int64);
  scale->add_parameter("value", *int64)->assign_register(registers.first);

  auto entry = unit->create_function("entry");
  entry->set_low_high(layout.entry, layout.entry_end);
  entry->set_return_type(*void_type);
  entry->set_external();

  auto counters_variable = unit->create_variable("counters");
  counters_variable->set_addr(layout.counters);
  counters_variable->set_type(*counters);
  counters_variable->add_description("call counts");
  counters_variable->set_external();
  // Not external, unlike counters.
  auto total = unit->create_variable("total");
  total->set_addr(layout.total);
  total->set_type(*int64);

  // Variables for the remaining types, after the program's data.
  struct Extra {
    const char* name;
    // A reference into types owned by this function, valid for the loop below.
    const editor::Type& type;
  };
  const Extra extras[] = {{"origin", *point_alias}, {"current", *value},  {"gadget", *widget},
                          {"shade", *color},        {"handler", *callback_pointer}, {"cookie", *void_pointer},
                          {"blob", *opaque},        {"letter", *wide_char}};
  // Extras start 0x100 past total, 0x20 apart: with total at 0x2010, origin is at 0x2110 and
  // letter, the eighth, at 0x21f0.
  uint64_t address = layout.total + 0x100;
  for (const Extra& extra : extras) {
    auto variable = unit->create_variable(extra.name);
    variable->set_addr(address);
    variable->set_type(extra.type);
    address += 0x20;
  }
}

}  // namespace zbtest::dwarf
