#pragma once
// Data variables as the linear view shows them.
#include <cstdint>
#include <map>
#include <string>

#include "base/object.h"
#include "binaryninjacore/base.h"
#include "types/type.h"

namespace bncore {

struct DataVariableLine {
  uint64_t address = 0;
  uint64_t width = 0;  // bytes the variable covers, its type's references resolved
  Rc<BNType> type;
  std::string name;    // its symbol's name, or "data_<hex address>"
};

// The view's data variables by address. Call with the view locked.
std::map<uint64_t, DataVariableLine> data_variable_lines(BNBinaryView* view);

}  // namespace bncore
