#pragma once
// What types need to know of architectures and calling conventions: address sizes for pointers
// and the convention's registers for the default locations of parameters.
#include <cstddef>
#include <vector>

#include "types/type.h"

namespace bncore {

// The address size of `arch` in bytes; 8 without an architecture.
size_t arch_address_size(BNArchitecture* arch);
// The default integer size of `arch` in bytes; 4 without an architecture.
size_t arch_default_int_size(BNArchitecture* arch);
// Fills the locations of the parameters whose default-location flag is set, and of the return
// value when its flag is set, from `convention`. Nothing changes without a convention.
void fill_default_locations(BNCallingConvention* convention, std::vector<Parameter>& params,
                            bool return_default, Location& return_location);

}  // namespace bncore
