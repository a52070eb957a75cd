#pragma once
// Writes one unit's entry tree as its contribution to .debug_info, .debug_rnglists and
// .debug_str, declaring its entries' shapes in the shared abbreviation table.
#include <string>

#include "dwarf/abbrev_table.hpp"
#include "dwarf/byte_buffer.hpp"
#include "dwarf/entry_tree.hpp"

namespace ZUVO::dwarf::detail {

struct SectionBuffers {
  ByteBuffer info;
  ByteBuffer rnglists;
  std::string strings;
  AbbrevTable abbrevs;
};

void write_unit(const Unit& unit, SectionBuffers& out);

}  // namespace ZUVO::dwarf::detail
