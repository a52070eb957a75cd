#pragma once
// Which loader a file's first bytes call for.
#include <cstdint>
#include <span>

namespace bncore {

enum class FileKind { Raw, Database, Elf, Pe, MachO, MachOFat, Coff };

FileKind detect_file_kind(std::span<const uint8_t> bytes);
const char* file_kind_name(FileKind kind);

}  // namespace bncore
