#pragma once
// Sets a view's default architecture and platform from their names in the core's registry.
#include <string>

#include "view/view.h"

namespace bncore {

// An unknown platform name leaves the platform unset; the architecture then comes from
// `arch_name` alone.
void select_platform(BNBinaryView& view, const std::string& platform_name, const std::string& arch_name);

}  // namespace bncore
