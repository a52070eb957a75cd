/*
 * Generates a compilation unit whose size is set by the caller, so its output can be checked
 * against a DWARF reader or timed. Types follow a rotating pattern of eight kinds, each referring
 * to types made just before it. Functions and variables then pick types by index modulo the type
 * count. The returned counts cover only the entries a reader can find again at the unit's top
 * level.
 */
#include "large_unit.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zbtest::dwarf {

using namespace ZUVO::dwarf;
using Encoding = editor::BaseType::ENCODING;

LargeUnitCounts build_large_unit(Editor& editor, const LargeUnitSize& size) {
  LargeUnitCounts counts;
  auto unit = editor.create_compilation_unit();
  unit->set_producer("BinaryNinja ABI 187 with ZUVO: 0.1.0.0");

  // Owns every created type until the unit is built; later types and members hold references into
  // it. The three seeds give types[0] as the enumerations' underlying type and types[1] as the
  // bitfields' type.
  std::vector<std::unique_ptr<editor::Type>> types;
  types.reserve(size.types + 4);
  types.push_back(unit->create_base_type("int32_t", 4, Encoding::SIGNED));
  types.push_back(unit->create_base_type("uint8_t", 1, Encoding::UNSIGNED));
  types.push_back(unit->create_base_type("double", 8, Encoding::FLOAT));
  // Counts back from the newest type and wraps: with 3 types, earlier(5) is 5 % 3 = 2 back, which
  // is types[0].
  auto earlier = [&types](size_t back) -> const editor::Type& { return *types[types.size() - 1 - back % types.size()]; };
  const Encoding encodings[] = {Encoding::SIGNED, Encoding::UNSIGNED, Encoding::BOOLEAN, Encoding::FLOAT};

  // Keeps going until size.types types exist; a size of 3 or less adds nothing to the seeds.
  for (size_t i = 0; types.size() < size.types; ++i) {
    const std::string id = std::to_string(i);
    switch (i % 8) {
      case 0:
        // The size and encoding step together every eight rounds: i=0 gives 1 byte SIGNED, i=8
        // gives 2 UNSIGNED, i=16 gives 4 BOOLEAN, i=24 gives 8 FLOAT, then the cycle repeats.
        types.push_back(unit->create_base_type("base_" + id + "_t", size_t{1} << (i / 8 % 4), encodings[i / 8 % 4]));
        break;
      case 1:
      case 2: {
        auto aggregate = unit->create_structure((i % 8 == 1 ? "struct_" : "union_") + id,
                                                i % 8 == 1 ? editor::StructType::TYPE::STRUCT : editor::StructType::TYPE::UNION);
        aggregate->set_size(32);
        aggregate->add_member("first", earlier(0), 0);
        aggregate->add_member("second", earlier(2), 8);
        aggregate->add_member("third", earlier(5), 16);
        // Five bits starting at bit 24*8+3 = 195, which is bit 3 of byte 24, inside the 32-byte
        // size.
        aggregate->add_bitfield("bits", *types[1], 5, 24 * 8 + 3);
        types.push_back(std::move(aggregate));
        ++counts.structures;
        break;
      }
      case 3: {
        auto enumeration = unit->create_enum("enum_" + id);
        enumeration->set_size(4);
        enumeration->set_underlying_type(*types[0]);
        // Values v*3-1 are -1, 2, 5, 8, so each enumeration includes a negative value.
        for (int v = 0; v < 4; ++v) enumeration->add_value("enum_" + id + "_value_" + std::to_string(v), v * 3 - 1);
        types.push_back(std::move(enumeration));
        ++counts.enumerations;
        break;
      }
      case 4: types.push_back(unit->create_typedef("typedef_" + id, earlier(3))); break;
      case 5: types.push_back(earlier(1).pointer_to()); break;
      // Element count i % 10 + 1 always lies between 1 and 10.
      case 6: types.push_back(unit->create_array("array_" + id, earlier(2), i % 10 + 1)); break;
      default: {
        auto function_type = unit->create_function_type("function_type_" + id);
        function_type->set_return_type(earlier(0));
        function_type->add_parameter(earlier(1));
        function_type->add_parameter(earlier(4));
        types.push_back(std::move(function_type));
        break;
      }
    }
  }

  // x86-64 names; parameter p of function i takes the name at (i+p) % 6, so all six are used in
  // rotation.
  const char* registers[] = {"rdi", "rsi", "rdx", "rcx", "r8", "r9"};
  const uint64_t code = 0x100000, data = 0x4000000;
  for (size_t i = 0; i < size.functions; ++i) {
    const std::string id = std::to_string(i);
    // Functions sit 0x40 apart from 0x100000: function 3 starts at 0x1000c0.
    const uint64_t start = code + i * 0x40;
    auto function = unit->create_function("function_" + id);
    if (i % 4 == 0) {
      // Every fourth function has two ranges, listed later first, with a gap from 0x18 to 0x20.
      // For i=4 they are [0x100120,0x100140) and [0x100100,0x100118), with the entry at 0x100100.
      function->set_ranges({{start + 0x20, start + 0x40}, {start, start + 0x18}});
      function->set_address(start);
    } else {
      function->set_low_high(start, start + 0x40);
    }
    function->add_description("function number " + id);
    if (i % 3 == 0) function->add_description("called from elsewhere");
    function->set_return_type(*types[i % types.size()]);
    for (size_t p = 0; p < 3; ++p) {
      auto parameter = function->add_parameter("arg_" + std::to_string(p), *types[(i + p) % types.size()]);
      parameter->assign_register(registers[(i + p) % 6]);
    }
    // i % 4 * 8 is 0, 8, 16 or 24, so names var_8 to var_32 match offsets -8 to -32.
    auto local = function->create_stack_variable("var_" + std::to_string(8 + i % 4 * 8));
    // Below the entry stack pointer.
    local->set_stack_offset(static_cast<uint64_t>(-8 - static_cast<int64_t>(i % 4 * 8)));
    local->set_type(*types[(i * 7) % types.size()]);
    // The block [start+4, start+0x10) holds the nested [start+8, start+0xc). Both lie inside
    // either range layout.
    auto block = function->add_lexical_block(start + 4, start + 0x10);
    block->add_description("block of function " + id);
    block->add_block(start + 8, start + 0xc)->add_description("instruction");
    if (i % 2 == 0) function->set_external();
    ++counts.subprograms;
  }

  for (size_t i = 0; i < size.variables; ++i) {
    // Names carry the decimal address: variable 1 at 0x4000008 is data_67108872.
    auto variable = unit->create_variable("data_" + std::to_string(data + i * 8));
    variable->set_addr(data + i * 8);
    variable->set_type(*types[(i * 13) % types.size()]);
    if (i % 3 == 0) variable->add_description("variable comment " + std::to_string(i));
    // Odd variables are external, while for functions it is the even ones.
    if (i % 2 == 1) variable->set_external();
    ++counts.global_variables;
  }
  return counts;
}

}  // namespace zbtest::dwarf
