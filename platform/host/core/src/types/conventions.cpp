#include "types/conventions.h"

namespace bncore {

size_t arch_address_size(BNArchitecture* arch) { return 8; }

size_t arch_default_int_size(BNArchitecture* arch) { return 4; }

void fill_default_locations(BNCallingConvention* convention, std::vector<Parameter>& params,
                            bool return_default, Location& return_location) {}

}  // namespace bncore
