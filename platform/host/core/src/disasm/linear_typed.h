#pragma once
// A data variable as lines of the linear view, shown by its type: a scalar as one line with its
// value; a structure as an opening line, one line per member at the member's address (nested
// structures indented further) and a closing line at its last byte; an array the same way element
// by element, with runs of equal values, bytes and characters folded into fewer lines.
#include <cstdint>
#include <vector>

#include "disasm/linear.h"

namespace bncore {

// The lines of a linear-view item of data variables (a variable and those that start inside it),
// which ends at `end`: each variable's lines, merged in address order. Call with the view locked.
std::vector<Line> typed_data_lines(BNBinaryView* view, const DisassemblyOptions& options,
                                   const std::vector<DataVariableLine>& variables, uint64_t end);

}  // namespace bncore
