#pragma once
// The object-file format and architecture codes the DWARF editor is created with, chosen from the
// names of the view's default platform and architecture.
#include <cstdint>
#include <optional>
#include <string>

namespace dwarf_plugin {

// ELF for "linux-" and "freebsd-", Mach-O for "mac-", PE for "windows-" and "efi-" platforms.
// Any other name is warned about and gets ELF; no platform at all gets ELF silently.
uint32_t format_code(const std::optional<std::string>& platform_name);

// By the architecture's exact name; any other name is warned about and gets the x86-64 code; no
// architecture at all gets it silently.
uint32_t arch_code(const std::optional<std::string>& arch_name);

}  // namespace dwarf_plugin
