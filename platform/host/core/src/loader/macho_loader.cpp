// Mach-O files, thin or fat (one slice: the first, or the one the options name by architecture):
// segments at their addresses, sections, nlist symbols and the LC_MAIN or thread entry point.
#include <zuvo/macho.hpp>

#include <algorithm>

#include "loader/image.h"
#include "loader/loaders.h"

namespace bncore {

namespace {

using ZUVO::MachO::Header;

constexpr uint32_t kInstructionAttributes = 0x80000000u | 0x400u;  // pure / some instructions
constexpr uint16_t kWeakDefinition = 0x80;                            // n_desc N_WEAK_DEF

uint32_t segment_flags(uint32_t protection) {
  uint32_t flags = 0;
  if (protection & 1) flags |= 4;  // read
  if (protection & 2) flags |= 2;  // write
  if (protection & 4) flags |= 1;  // execute
  return flags;
}

// The slice the options ask for, by our architecture names.
std::unique_ptr<ZUVO::MachO::Binary> choose_slice(ZUVO::MachO::FatBinary& fat, const std::string& arch,
                                                  std::string& error) {
  if (arch.empty()) return fat.take(size_t{0});
  for (size_t i = 0; i < fat.size(); ++i) {
    const auto* slice = fat.at(i);
    if (slice && macho_arch_name(static_cast<uint32_t>(slice->header().cpu_type)) == arch) return fat.take(i);
  }
  error = "it has no slice for the architecture " + arch;
  return nullptr;
}

}  // namespace

Rc<BNBinaryView> load_macho(const LoadRequest& request, std::string& error) {
  auto fat = ZUVO::MachO::Parser::parse(std::span<const uint8_t>(*request.bytes));
  if (!fat || fat->empty()) {
    error = "the Mach-O headers are malformed";
    return nullptr;
  }
  auto macho = choose_slice(*fat, request.options.architecture, error);
  if (!macho) {
    if (error.empty()) error = "the Mach-O slice is malformed";
    return nullptr;
  }
  const auto& header = macho->header();
  const uint64_t slice = macho->fat_offset();

  LoadedImage image;
  image.view_type = "Mach-O";
  image.arch_name = macho_arch_name(static_cast<uint32_t>(header.cpu_type));
  if (!image.arch_name.empty()) image.platform_name = "mac-" + image.arch_name;
  image.address_size = header.is_64 ? 8 : 4;
  image.big_endian = header.is_big_endian;
  image.image_base = macho->imagebase();
  image.entry_point = macho->entrypoint();

  for (const auto& seg : macho->segments()) {
    // __PAGEZERO and its kind reserve addresses without any access: nothing to map.
    if (seg.virtual_size == 0 || seg.init_protection == 0) continue;
    Segment s;
    s.start = seg.virtual_address;
    s.length = seg.virtual_size;
    s.data_offset = slice + seg.file_offset;
    s.data_length = std::min(seg.file_size, seg.virtual_size);
    s.flags = segment_flags(seg.init_protection);
    image.segments.push_back(s);
    for (const auto& sec : seg.sections)
      if (sec.size) image.sections.push_back({sec.segment_name + "." + sec.name, sec.address, sec.size, s.flags});
  }
  if (image.segments.empty()) {
    error = "it has no mapped segments";
    return nullptr;
  }

  const auto sections = macho->sections();
  using ZUVO::MachO::Symbol;
  for (const auto& s : macho->symbols()) {
    if (s.is_stab() || s.kind() != Symbol::N_SECT || s.name.empty()) continue;
    const bool code = s.numberof_sections > 0 && s.numberof_sections <= sections.size() &&
                      (sections[s.numberof_sections - 1]->flags & kInstructionAttributes);
    BNSymbolBinding binding = LocalBinding;
    if (s.is_external() && !(s.type & Symbol::N_PEXT))
      binding = (s.description & kWeakDefinition) ? WeakBinding : GlobalBinding;
    image.symbols.push_back(make_image_symbol(s.name, s.value, code ? FunctionSymbol : DataSymbol, binding, true));
  }
  return build_view(request, image);
}

}  // namespace bncore
