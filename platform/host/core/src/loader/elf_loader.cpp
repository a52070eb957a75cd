// ELF: PT_LOAD segments (an object's allocated sections laid out from 0), allocated sections, the
// dynamic and static symbol tables, import slots, and the ordinary dynamic relocations that can be
// resolved within the file.
#include <zuvo/elf.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "loader/image.h"
#include "loader/loaders.h"

namespace bncore {

namespace {

using ZUVO::ELF::Relocation;
using RT = Relocation::TYPE;

enum class RelocKind { Other, Relative, Absolute, Slot };

RelocKind kind_of(RT type) {
  switch (type) {
    case RT::X86_64_RELATIVE:
    case RT::I386_RELATIVE:
    case RT::ARM_RELATIVE:
    case RT::AARCH64_RELATIVE: return RelocKind::Relative;
    case RT::X86_64_64:
    case RT::I386_32:
    case RT::ARM_ABS32:
    case RT::AARCH64_ABS64: return RelocKind::Absolute;
    case RT::X86_64_GLOB_DAT:
    case RT::X86_64_JUMP_SLOT:
    case RT::I386_GLOB_DAT:
    case RT::I386_JUMP_SLOT:
    case RT::ARM_GLOB_DAT:
    case RT::ARM_JUMP_SLOT:
    case RT::AARCH64_GLOB_DAT:
    case RT::AARCH64_JUMP_SLOT: return RelocKind::Slot;
    default: return RelocKind::Other;
  }
}

BNSymbolBinding binding_of(uint8_t binding) {
  switch (binding) {
    case ZUVO::ELF::Symbol::STB_LOCAL: return LocalBinding;
    case ZUVO::ELF::Symbol::STB_GLOBAL: return GlobalBinding;
    case ZUVO::ELF::Symbol::STB_WEAK: return WeakBinding;
    default: return NoBinding;
  }
}

// The file's bytes at a virtual address, as an unsigned value of `size` bytes.
std::optional<uint64_t> file_value(const ZUVO::ELF::Binary& elf, const std::vector<uint8_t>& bytes,
                                   uint64_t address, size_t size, bool big_endian) {
  auto offset = elf.virtual_address_to_offset(address);
  if (!offset || *offset > bytes.size() || bytes.size() - *offset < size) return std::nullopt;
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint64_t b = bytes[*offset + i];
    v |= b << (8 * (big_endian ? size - 1 - i : i));
  }
  return v;
}

// `placed` gives, for a relocatable object, where each section (by index) was laid out: its
// symbols' values are offsets into their section. Empty for images, whose values are addresses.
void add_symbols(const ZUVO::ELF::Binary& elf, bool arm, const std::vector<std::optional<uint64_t>>& placed,
                 LoadedImage& image) {
  using ZUVO::ELF::Symbol;
  for (const Symbol* s : elf.symbols()) {
    if (s->name().empty() || !s->is_defined() || s->section_idx() == Symbol::SHN_ABS ||
        s->section_idx() == Symbol::SHN_COMMON)
      continue;
    BNSymbolType type;
    switch (s->type()) {
      case Symbol::STT_FUNC:
      case Symbol::STT_GNU_IFUNC: type = FunctionSymbol; break;
      case Symbol::STT_OBJECT:
      case Symbol::STT_NOTYPE: type = DataSymbol; break;
      default: continue;  // sections, files, thread-local offsets
    }
    uint64_t address = s->value();
    if (!placed.empty()) {
      if (s->section_idx() >= placed.size() || !placed[s->section_idx()]) continue;
      address += *placed[s->section_idx()];
    }
    // The Thumb bit is not part of the address; it says which instruction set the code uses.
    if (arm && type == FunctionSymbol && (address & 1)) {
      address &= ~uint64_t{1};
      image.thumb_functions.insert(address);
    }
    image.symbols.push_back(make_image_symbol(s->name(), address, type, binding_of(s->binding())));
  }
}

void add_relocations(const ZUVO::ELF::Binary& elf, const std::vector<uint8_t>& bytes, LoadedImage& image) {
  std::set<uint64_t> applied;
  for (const Relocation& r : elf.relocations()) {
    const RelocKind kind = kind_of(r.type());
    if (kind == RelocKind::Other) continue;
    const bool plain = r.encoding() == Relocation::ENCODING::REL || r.encoding() == Relocation::ENCODING::RELA;
    const auto* sym = r.symbol();

    // A slot the dynamic linker fills from another module: name it as an import.
    if (kind != RelocKind::Relative && sym && sym->is_imported()) {
      image.symbols.push_back(make_image_symbol(sym->name(), r.address(), ImportAddressSymbol,
                                                binding_of(sym->binding())));
      continue;
    }
    // Packed and RELR tables are left to those who read them; object-file relocations are not
    // the dynamic linker's.
    if (!plain || r.purpose() == Relocation::PURPOSE::OBJECT) continue;
    const uint64_t bits = r.size();
    if (bits != 32 && bits != 64) continue;
    const size_t size = bits / 8;
    auto value = r.resolve(image.image_base);
    if (!value) continue;
    uint64_t result = *value;
    if (r.encoding() == Relocation::ENCODING::REL && kind != RelocKind::Slot) {
      auto implicit = file_value(elf, bytes, r.address(), size, image.big_endian);
      if (!implicit) continue;
      result += *implicit;
    }
    if (size == 4) result &= 0xffffffffu;
    if (!applied.insert(r.address()).second) continue;
    ImageRelocation out;
    out.address = r.address();
    out.size = static_cast<uint32_t>(size);
    out.value = result;
    out.type = r.raw_type();
    out.symbol_name = sym ? sym->name() : std::string();
    out.addend = r.addend();
    image.relocations.push_back(std::move(out));
  }
}

uint32_t section_flags(uint64_t flags) {
  return static_cast<uint32_t>(4 | ((flags & 1) ? 2 : 0) | ((flags & 4) ? 1 : 0));  // SHF_WRITE, SHF_EXECINSTR
}

// A relocatable object has no program headers and its sections no addresses: the allocated
// sections are laid out one after another from 0, each at its alignment, so that code and data
// can be read and symbols placed. Returns where each section (by index) landed.
std::vector<std::optional<uint64_t>> lay_out_sections(const ZUVO::ELF::Binary& elf, uint64_t file_size,
                                                      LoadedImage& image) {
  using ZUVO::ELF::Section;
  std::vector<std::optional<uint64_t>> placed(elf.sections().size());
  uint64_t next = 0;
  for (size_t i = 0; i < elf.sections().size(); ++i) {
    const Section& sec = elf.sections()[i];
    if (!(sec.flags() & Section::SHF_ALLOC) || sec.size() == 0) continue;
    // The alignment is the file's word: only a sane power of two is honoured.
    uint64_t align = sec.alignment();
    if (align < 16 || align > (uint64_t{1} << 20) || (align & (align - 1))) align = 16;
    next = (next + align - 1) / align * align;
    if (sec.size() > UINT64_MAX / 2 - next) break;  // no room left in the address space
    const bool nobits = sec.type() == Section::SHT_NOBITS;
    Segment s;
    s.start = next;
    s.length = sec.size();
    s.data_offset = sec.offset();
    s.data_length = nobits || sec.offset() > file_size ? 0 : std::min(sec.size(), file_size - sec.offset());
    s.flags = section_flags(sec.flags());
    image.segments.push_back(s);
    image.sections.push_back({sec.name(), s.start, s.length, s.flags});
    placed[i] = next;
    next += sec.size();
  }
  return placed;
}

}  // namespace

Rc<BNBinaryView> load_elf(const LoadRequest& request, std::string& error) {
  auto elf = ZUVO::ELF::Parser::parse(std::span<const uint8_t>(*request.bytes));
  if (!elf) {
    error = "the ELF headers are malformed";
    return nullptr;
  }
  const auto& header = elf->header();
  LoadedImage image;
  image.view_type = "ELF";
  image.arch_name = elf_arch_name(header.machine);
  const std::string os = header.identity_os_abi == 9 ? "freebsd" : "linux";
  if (!image.arch_name.empty()) image.platform_name = os + "-" + image.arch_name;
  image.address_size = header.is_64() ? 8 : 4;
  image.big_endian = header.identity_data == ZUVO::ELF::ELF_DATA::MSB;
  image.image_base = elf->imagebase();
  image.entry_point = header.entrypoint;

  const bool relocatable = header.file_type == ZUVO::ELF::E_TYPE::REL;
  std::vector<std::optional<uint64_t>> placed;
  if (relocatable) {
    image.image_base = 0;
    placed = lay_out_sections(*elf, request.bytes->size(), image);
    if (image.segments.empty()) {
      error = "it has no allocated sections";
      return nullptr;
    }
  }
  for (const auto& seg : elf->segments()) {
    if (relocatable) break;
    if (!seg.is_load() || seg.virtual_size() == 0) continue;
    Segment s;
    s.start = seg.virtual_address();
    s.length = seg.virtual_size();
    s.data_offset = seg.file_offset();
    s.data_length = std::min(seg.physical_size(), seg.virtual_size());
    s.flags = seg.flags() & 7;
    image.segments.push_back(s);
  }
  if (image.segments.empty()) {
    error = "it has no loadable segments";
    return nullptr;
  }
  if (!relocatable)
    for (const auto& sec : elf->sections())
      if ((sec.flags() & ZUVO::ELF::Section::SHF_ALLOC) && sec.size() && !sec.name().empty())
        image.sections.push_back({sec.name(), sec.virtual_address(), sec.size(), section_flags(sec.flags())});

  add_symbols(*elf, header.machine == 40, placed, image);
  // An object's relocations are the static linker's; their offsets are not addresses here.
  if (!relocatable) add_relocations(*elf, *request.bytes, image);
  return build_view(request, image);
}

}  // namespace bncore
