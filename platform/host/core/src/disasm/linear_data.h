#pragma once
// Data variables as the linear view shows them.
#include <cstdint>
#include <map>
#include <string>

#include "binaryninjacore/base.h"

namespace bncore {

struct DataVariableLine {
  uint64_t width = 0;     // bytes the variable covers
  std::string type_text;  // its type's text
  std::string name;       // its symbol's name, or "data_<hex address>"
  uint64_t integer_width = 0;  // for an integer or pointer of 1 to 8 bytes: its width; else 0
};

// The view's data variables by address. Call with the view locked.
std::map<uint64_t, DataVariableLine> data_variable_lines(BNBinaryView* view);

}  // namespace bncore
