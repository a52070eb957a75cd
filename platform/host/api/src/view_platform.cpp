// BinaryView: the default architecture and platform the loader chose (the core hands out counted
// references, which the API objects take over).
#include "binaryninjaapi/architecture.h"
#include "binaryninjaapi/binaryview.h"

namespace BinaryNinja {

Ref<Architecture> BinaryView::GetDefaultArchitecture() const {
  BNArchitecture* arch = BNGetDefaultArchitecture(handle_);
  return arch ? new Architecture(arch) : nullptr;
}

Ref<Platform> BinaryView::GetDefaultPlatform() const {
  BNPlatform* platform = BNGetDefaultPlatform(handle_);
  return platform ? new Platform(platform) : nullptr;
}

}  // namespace BinaryNinja
