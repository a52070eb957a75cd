#pragma once
// One writer per object format: each lays the DWARF sections out as a whole file of its format
// for the unit's architecture. The file refers to the sections' bytes: they outlive it.
#include <cstdint>
#include <vector>

#include "dwarf/arch_info.hpp"
#include "dwarf/debug_sections.hpp"
#include "dwarf/file_image.hpp"

namespace ZUVO::dwarf::detail {

// An ELF executable-type file with section headers only: ELFCLASS32 or 64 by address size.
FileImage elf_file(const ArchInfo& arch, const std::vector<Section>& sections);

// A Mach-O debug companion (MH_DSYM) with a __DWARF segment, as in a dSYM bundle.
FileImage macho_file(const ArchInfo& arch, const std::vector<Section>& sections);

// A PE image (PE32 or PE32+ by address size) whose sections are the DWARF sections, named
// through the COFF string table.
FileImage pe_file(const ArchInfo& arch, const std::vector<Section>& sections);

}  // namespace ZUVO::dwarf::detail
