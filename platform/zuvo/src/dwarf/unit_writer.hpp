#pragma once
// Writes one unit's entry tree as its contribution to .debug_info, .debug_rnglists and
// .debug_str, declaring its entries' shapes in the shared abbreviation table.
#include <string>
#include <string_view>

#include "dwarf/abbrev_table.hpp"
#include "dwarf/byte_buffer.hpp"
#include "dwarf/entry_tree.hpp"

namespace ZUVO::dwarf::detail {

struct SectionBuffers {
  ByteBuffer info;
  ByteBuffer rnglists;
  ByteBuffer strings;
  AbbrevTable abbrevs;
};

// `name` names the unit (readers list its entries under it); none when empty.
void write_unit(const Unit& unit, std::string_view name, SectionBuffers& out);

}  // namespace ZUVO::dwarf::detail
