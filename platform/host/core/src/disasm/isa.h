#pragma once
// The instruction sets the core decodes, and how an architecture name selects one.
#include <optional>
#include <string_view>

namespace bncore {

enum class Isa {
  X86,      // 32-bit x86
  X86_64,
  AArch64,
  Arm,      // A32
  ArmBE,    // A32, big-endian
  Thumb,    // T32 (Thumb-2)
  Ppc,      // 32-bit PowerPC, big-endian
  PpcLE,    // 32-bit PowerPC, little-endian
  Ppc64,    // 64-bit PowerPC, big-endian
};

// The instruction set of the architecture named `name`, or none for an unknown name.
std::optional<Isa> isa_from_arch_name(std::string_view name);
// The longest instruction of the set, in bytes.
size_t max_instruction_length(Isa isa);

}  // namespace bncore
