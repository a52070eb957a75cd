#pragma once
// The code addresses the functions of a unit have claimed. Readers reject functions whose ranges
// overlap, so each function keeps only the parts of its ranges that no earlier one holds.
#include <cstdint>
#include <map>
#include <vector>

#include "dwarf/entry_tree.hpp"

namespace ZUVO::dwarf::detail {

class CodeMap {
public:
  // The parts of `ranges` not claimed before, in the order of `ranges`; they are claimed now.
  std::vector<AddressRange> claim(const std::vector<AddressRange>& ranges);

private:
  std::map<uint64_t, uint64_t> claimed_;  // start -> end, disjoint
};

}  // namespace ZUVO::dwarf::detail
