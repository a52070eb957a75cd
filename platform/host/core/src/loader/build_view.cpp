#include <algorithm>

#include "loader/image.h"
#include "loader/platform_select.h"
#include "symbols/symbol.h"
#include "symbols/view_symbols.h"

namespace bncore {

namespace {
bool write_relocation(BNBinaryView& view, const ImageRelocation& r, bool big_endian) {
  uint8_t bytes[8];
  const uint32_t size = std::min<uint32_t>(r.size, 8);
  for (uint32_t i = 0; i < size; ++i) {
    const uint32_t shift = 8 * (big_endian ? size - 1 - i : i);
    bytes[i] = static_cast<uint8_t>(r.value >> shift);
  }
  return size > 0 && view.memory.write(r.address, bytes, size) == size;
}
}  // namespace

Rc<BNBinaryView> build_view(const LoadRequest& request, const LoadedImage& image) {
  auto view = make<BNBinaryView>(request.file);
  view->view_type = image.view_type;
  view->memory.set_file(request.bytes);
  for (const auto& s : image.segments) view->memory.add_segment(s);
  view->sections = image.sections;
  view->image_base = image.image_base;
  view->thumb_functions = image.thumb_functions;
  view->entry_point = image.entry_point;
  view->address_size = image.address_size;
  view->big_endian = image.big_endian;
  select_platform(*view, image.platform_name, image.arch_name);

  for (const auto& s : image.symbols) {
    auto sym = make_symbol(s.type, s.short_name, s.full_name, s.raw_name, s.address, s.binding,
                           default_name_space(), s.ordinal);
    view->symbols->symbols.define(std::move(sym), false);
  }
  for (const auto& r : image.relocations) {
    if (!write_relocation(*view, r, image.big_endian)) continue;  // a slot outside the segments
    view->symbols->relocations.add({r.address, r.size, r.type, r.symbol_name, r.value, r.addend});
  }
  return view;
}

}  // namespace bncore
