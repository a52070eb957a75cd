#include "dwarf/arch_info.hpp"

namespace ZUVO::dwarf::detail {

std::optional<ArchInfo> arch_info(Editor::ARCH arch) {
  switch (arch) {
    case Editor::ARCH::X86_64:
      return ArchInfo{arch, 8, 8, 62, 0x01000007, 3, 0x8664};
    case Editor::ARCH::X86:
      return ArchInfo{arch, 4, 4, 3, 7, 3, 0x014c};
    case Editor::ARCH::AARCH64:
      return ArchInfo{arch, 8, 0, 183, 0x0100000c, 0, 0xaa64};
    case Editor::ARCH::ARMV7:
      return ArchInfo{arch, 4, 0, 40, 12, 9, 0x01c4};
  }
  return std::nullopt;
}

}  // namespace ZUVO::dwarf::detail
