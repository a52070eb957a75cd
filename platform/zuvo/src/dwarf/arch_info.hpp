#pragma once
// What the editor needs to know of each architecture it writes for.
#include <cstdint>
#include <optional>
#include <string_view>

#include "zuvo/dwarf/editor.hpp"

namespace ZUVO::dwarf::detail {

struct ArchInfo {
  Editor::ARCH arch;
  uint8_t address_size;         // bytes of an address and a pointer
  uint8_t return_address_size;  // bytes a call pushes: the entry stack pointer lies this far below the CFA
  uint16_t elf_machine;         // EM_*
  uint32_t macho_cpu_type;      // CPU_TYPE_*
  uint32_t macho_cpu_subtype;   // CPU_SUBTYPE_*
  uint16_t pe_machine;          // IMAGE_FILE_MACHINE_*
};

// None for a code the editor does not know.
std::optional<ArchInfo> arch_info(Editor::ARCH arch);

// The DWARF register number of a register as the host names it; a sub-register (eax, w0, s0, ...)
// gives the number of the register that holds it. None for a name the architecture lacks.
std::optional<uint16_t> dwarf_register(Editor::ARCH arch, std::string_view name);

}  // namespace ZUVO::dwarf::detail
