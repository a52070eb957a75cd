#include "disasm/isa.h"

namespace bncore {

std::optional<Isa> isa_from_arch_name(std::string_view name) {
  struct Entry {
    std::string_view name;
    Isa isa;
  };
  static constexpr Entry table[] = {
      {"x86", Isa::X86},         {"x86_64", Isa::X86_64},  {"aarch64", Isa::AArch64},
      {"armv7", Isa::Arm},       {"armv7eb", Isa::ArmBE},  {"thumb2", Isa::Thumb},
      {"ppc", Isa::Ppc},         {"ppc_le", Isa::PpcLE},   {"ppc64", Isa::Ppc64},
  };
  for (const auto& e : table)
    if (e.name == name) return e.isa;
  return std::nullopt;
}

size_t max_instruction_length(Isa isa) {
  switch (isa) {
    case Isa::X86:
    case Isa::X86_64:
      return 15;
    default:
      return 4;
  }
}

}  // namespace bncore
