#include "loader/platform_select.h"

#include "binaryninjacore/architecture.h"

namespace bncore {

void select_platform(BNBinaryView& view, const std::string& platform_name, const std::string& arch_name) {
  // Architectures and platforms live as long as the core: the view keeps plain pointers.
  BNPlatform* platform = platform_name.empty() ? nullptr : BNGetPlatformByName(platform_name.c_str());
  BNArchitecture* arch = platform ? BNGetPlatformArchitecture(platform) : nullptr;
  if (!arch && !arch_name.empty()) arch = BNGetArchitectureByName(arch_name.c_str());
  view.default_platform = platform;
  view.default_arch = arch;
}

}  // namespace bncore
