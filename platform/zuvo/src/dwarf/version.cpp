#include "zuvo/dwarf/version.hpp"

namespace ZUVO {

zuvo_version_t version() { return zuvo_version_t{0, 1, 0, 0}; }

}  // namespace ZUVO
