// PE images: the headers and every section at image base + RVA, exports as symbols, and the
// import address table's slots as import address symbols.
#include <zuvo/pe.hpp>

#include <algorithm>

#include "loader/image.h"
#include "loader/loaders.h"

namespace bncore {

namespace {

uint32_t segment_flags(uint32_t characteristics) {
  using S = ZUVO::PE::Section;
  uint32_t flags = 0;
  if (characteristics & S::MEM_EXECUTE) flags |= 1;
  if (characteristics & S::MEM_WRITE) flags |= 2;
  if (characteristics & S::MEM_READ) flags |= 4;
  return flags;
}

// Images for firmware run under the EFI subsystems.
bool is_efi(uint16_t subsystem) { return subsystem >= 10 && subsystem <= 13; }

}  // namespace

Rc<BNBinaryView> load_pe(const LoadRequest& request, std::string& error) {
  ZUVO::PE::ParserConfig config;
  config.parse_rsrc = false;
  config.parse_signature = false;
  config.parse_exceptions = false;
  config.parse_arm64x = false;
  auto pe = ZUVO::PE::Parser::parse(std::span<const uint8_t>(*request.bytes), config);
  if (!pe) {
    error = "the PE headers are malformed";
    return nullptr;
  }
  const uint16_t machine = static_cast<uint16_t>(pe->machine());
  const uint64_t base = pe->imagebase();
  const uint64_t file_size = request.bytes->size();
  const bool x86 = machine == 0x14c;

  LoadedImage image;
  image.view_type = "PE";
  image.arch_name = coff_arch_name(machine);
  if (!image.arch_name.empty())
    image.platform_name = (is_efi(pe->optional_header().subsystem) ? "efi-" : "windows-") + image.arch_name;
  image.address_size = pe->is_64() ? 8 : 4;
  image.image_base = base;
  image.entry_point = pe->entrypoint();

  // The headers, as the Windows loader maps them.
  const uint64_t headers = std::min<uint64_t>(pe->optional_header().sizeof_headers, file_size);
  if (headers) image.segments.push_back({base, headers, 0, headers, 4});
  for (const auto& sec : pe->sections()) {
    const uint64_t length = sec.virtual_size ? sec.virtual_size : sec.sizeof_raw_data;
    if (!length) continue;
    Segment s;
    s.start = base + sec.virtual_address;
    s.length = length;
    s.data_offset = sec.pointerto_raw_data;
    s.data_length = std::min<uint64_t>(sec.file_backed_size(), length);
    s.flags = segment_flags(sec.characteristics);
    image.segments.push_back(s);
    image.sections.push_back({sec.name, s.start, s.length, s.flags});
  }

  auto executable = [&](uint64_t rva) {
    const auto* sec = pe->section_from_rva(rva);
    return sec && sec->has(ZUVO::PE::Section::MEM_EXECUTE);
  };
  if (const auto* exp = pe->get_export()) {
    for (const auto& e : exp->entries) {
      if (e.name.empty() || e.is_forwarded || !e.address) continue;
      auto sym = make_image_symbol(e.name, base + e.address, executable(e.address) ? FunctionSymbol : DataSymbol,
                                   GlobalBinding, x86);
      sym.ordinal = e.ordinal;
      image.symbols.push_back(std::move(sym));
    }
  }
  for (const auto& imp : pe->imports()) {
    for (const auto& entry : imp.entries) {
      if (!entry.iat_address) continue;
      std::string name = entry.name;
      if (name.empty()) {
        std::string dll = imp.name;
        if (auto dot = dll.rfind('.'); dot != std::string::npos) dll.erase(dot);
        name = "Ordinal_" + dll + "_" + std::to_string(entry.ordinal);
      }
      auto sym = make_image_symbol(name, base + entry.iat_address, ImportAddressSymbol, GlobalBinding);
      sym.ordinal = entry.is_ordinal ? entry.ordinal : 0;
      image.symbols.push_back(std::move(sym));
    }
  }
  return build_view(request, image);
}

}  // namespace bncore
