#pragma once
// A data variable as lines of the linear view, shown by its type: a scalar as one line with its
// value; a structure as an opening line, one line per member at the member's address (nested
// structures indented further) and a closing line at its last byte; an array the same way element
// by element, with runs of equal values, bytes and characters folded into fewer lines.
#include <cstdint>
#include <vector>

#include "disasm/linear.h"

namespace bncore {

// The lines of `variable` at `address`, whose first `length` bytes (at least one) the linear view
// gives to it: members and elements that start past them are left to the items that follow. Call
// with the view locked.
std::vector<Line> typed_data_lines(BNBinaryView* view, const DisassemblyOptions& options, uint64_t address,
                                   uint64_t length, const DataVariableLine& variable);

}  // namespace bncore
