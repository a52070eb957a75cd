// COFF objects: the sections laid out one after the other from address 0 (an object has no
// addresses of its own), and the symbol table's section symbols at section start + value.
#include <zuvo/coff.hpp>

#include <algorithm>

#include "loader/image.h"
#include "loader/loaders.h"

namespace bncore {

namespace {

constexpr uint32_t kLinkRemove = 0x800;   // IMAGE_SCN_LNK_REMOVE
constexpr uint32_t kLinkInfo = 0x200;     // IMAGE_SCN_LNK_INFO
constexpr uint32_t kUninitialized = 0x80;  // IMAGE_SCN_CNT_UNINITIALIZED_DATA

uint32_t segment_flags(uint32_t characteristics) {
  uint32_t flags = 0;
  if (characteristics & 0x20000000u) flags |= 1;
  if (characteristics & 0x80000000u) flags |= 2;
  if (characteristics & 0x40000000u) flags |= 4;
  return flags;
}

// IMAGE_SCN_ALIGN_*: 1 << (n - 1) bytes, n in bits 20..23; at least 16 keeps sections apart.
uint64_t alignment(uint32_t characteristics) {
  const uint32_t n = (characteristics >> 20) & 0xf;
  return std::max<uint64_t>(16, n ? uint64_t{1} << (n - 1) : 1);
}

}  // namespace

Rc<BNBinaryView> load_coff(const LoadRequest& request, std::string& error) {
  auto coff = ZUVO::COFF::Parser::parse(std::span<const uint8_t>(*request.bytes));
  if (!coff) {
    error = "the COFF headers are malformed";
    return nullptr;
  }
  const uint16_t machine = static_cast<uint16_t>(coff->machine());
  const bool x86 = machine == 0x14c;
  LoadedImage image;
  image.view_type = "COFF";
  image.arch_name = coff_arch_name(machine);
  if (!image.arch_name.empty()) image.platform_name = "windows-" + image.arch_name;
  image.address_size = (machine == 0x14c || machine == 0x1c0 || machine == 0x1c4) ? 4 : 8;

  // Where each section (by its 1-based number) lands; 0 for sections left out.
  std::vector<uint64_t> starts(coff->sections().size() + 1, 0);
  std::vector<bool> mapped(coff->sections().size() + 1, false);
  uint64_t next = 0;
  for (size_t i = 0; i < coff->sections().size(); ++i) {
    const auto& sec = coff->sections()[i];
    if (sec.characteristics & (kLinkRemove | kLinkInfo)) continue;
    const uint64_t length = std::max<uint64_t>(sec.sizeof_raw_data, sec.virtual_size);
    if (!length) continue;
    const uint64_t align = alignment(sec.characteristics);
    next = (next + align - 1) / align * align;
    Segment s;
    s.start = next;
    s.length = length;
    s.data_offset = sec.pointerto_raw_data;
    s.data_length = (sec.characteristics & kUninitialized) ? 0 : std::min<uint64_t>(sec.sizeof_raw_data, length);
    s.flags = segment_flags(sec.characteristics);
    image.segments.push_back(s);
    image.sections.push_back({sec.name, s.start, s.length, s.flags});
    starts[i + 1] = next;
    mapped[i + 1] = true;
    next += length;
  }
  if (image.segments.empty()) {
    error = "it has no sections with contents";
    return nullptr;
  }

  using ZUVO::COFF::Symbol;
  for (const auto& s : coff->symbols()) {
    if (s.name.empty() || s.section_number <= 0 || static_cast<size_t>(s.section_number) >= mapped.size() ||
        !mapped[s.section_number])
      continue;
    const auto& sec = coff->sections()[s.section_number - 1];
    const bool external = s.storage_class == Symbol::STORAGE_CLASS::EXTERNAL;
    if (!external && s.storage_class != Symbol::STORAGE_CLASS::STATIC) continue;
    if (!external && !s.auxiliary_symbols.empty() && s.value == 0 && s.name == sec.name) continue;  // section symbol
    const bool code = s.is_function() || (sec.characteristics & 0x20000000u);
    image.symbols.push_back(make_image_symbol(s.name, starts[s.section_number] + s.value,
                                              code ? FunctionSymbol : DataSymbol,
                                              external ? GlobalBinding : LocalBinding, x86));
  }
  return build_view(request, image);
}

}  // namespace bncore
