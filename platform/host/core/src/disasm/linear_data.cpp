#include "disasm/linear_data.h"

namespace bncore {

std::map<uint64_t, DataVariableLine> data_variable_lines(BNBinaryView*) { return {}; }

}  // namespace bncore
