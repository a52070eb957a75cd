#include "loader/detect.h"

#include <cstring>

namespace bncore {

namespace {
uint16_t le16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | uint32_t{b[at + 3]};
}

bool is_pe_image(std::span<const uint8_t> b) {
  if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') return false;
  const uint32_t pe = le32(b, 0x3c);
  return pe <= b.size() - 4 && std::memcmp(b.data() + pe, "PE\0\0", 4) == 0;
}

bool known_coff_machine(uint16_t machine) {
  switch (machine) {
    case 0x14c:   // i386
    case 0x8664:  // x86-64
    case 0xaa64:  // ARM64
    case 0xa641:  // ARM64EC
    case 0x1c0:   // ARM
    case 0x1c4:   // ARM Thumb-2
      return true;
    default:
      return false;
  }
}

// An object too big for the regular header: signatures 0 and 0xFFFF, version 2 or later, and the
// class id that tells it from the other headers starting the same way (import descriptors).
bool is_bigobj(std::span<const uint8_t> b) {
  static constexpr uint8_t kClassId[16] = {0xc7, 0xa1, 0xba, 0xd1, 0xee, 0xba, 0xa9, 0x4b,
                                           0xaf, 0x20, 0xfa, 0xf6, 0x6a, 0xa4, 0xdc, 0xb8};
  constexpr uint64_t kHeaderSize = 56, kSectionSize = 40, kSymbolSize = 20;
  if (b.size() < kHeaderSize || le16(b, 0) != 0 || le16(b, 2) != 0xffff || le16(b, 4) < 2) return false;
  if (!known_coff_machine(le16(b, 6)) || std::memcmp(b.data() + 12, kClassId, sizeof kClassId) != 0) return false;
  const uint32_t sections = le32(b, 44);
  const uint32_t symtab = le32(b, 48);
  const uint32_t symbols = le32(b, 52);
  if (sections == 0 || kHeaderSize + uint64_t{sections} * kSectionSize > b.size()) return false;
  if (symbols && uint64_t{symtab} + uint64_t{symbols} * kSymbolSize > b.size()) return false;
  return true;
}

// A COFF object: a known machine, no optional header, and tables that fit in the file.
bool is_coff_object(std::span<const uint8_t> b) {
  if (b.size() < 20) return false;
  if (!known_coff_machine(le16(b, 0))) return false;
  const uint16_t sections = le16(b, 2);
  const uint32_t symtab = le32(b, 8);
  const uint32_t symbols = le32(b, 12);
  if (le16(b, 16) != 0 || sections == 0 || sections > 0xfeff) return false;
  if (uint64_t{20} + uint64_t{sections} * 40 > b.size()) return false;
  if (symbols && uint64_t{symtab} + uint64_t{symbols} * 18 > b.size()) return false;
  return true;
}
}  // namespace

FileKind detect_file_kind(std::span<const uint8_t> b) {
  if (b.size() >= 16 && std::memcmp(b.data(), "SQLite format 3\0", 16) == 0) return FileKind::Database;
  if (b.size() >= 4 && std::memcmp(b.data(), "\x7f" "ELF", 4) == 0) return FileKind::Elf;
  if (b.size() >= 4) {
    const uint32_t magic = be32(b, 0);
    if (magic == 0xfeedface || magic == 0xfeedfacf || magic == 0xcefaedfe || magic == 0xcffaedfe)
      return FileKind::MachO;
    // Fat headers share their magic with Java class files; a plausible slice count tells them apart.
    if ((magic == 0xcafebabe || magic == 0xcafebabf) && b.size() >= 8) {
      const uint32_t slices = be32(b, 4);
      if (slices > 0 && slices < 32) return FileKind::MachOFat;
    }
  }
  if (is_pe_image(b)) return FileKind::Pe;
  if (is_coff_object(b) || is_bigobj(b)) return FileKind::Coff;
  return FileKind::Raw;
}

const char* file_kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::Database: return "database";
    case FileKind::Elf: return "ELF";
    case FileKind::Pe: return "PE";
    case FileKind::MachO:
    case FileKind::MachOFat: return "Mach-O";
    case FileKind::Coff: return "COFF";
    case FileKind::Raw: break;
  }
  return "Raw";
}

}  // namespace bncore
