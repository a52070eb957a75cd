/*
 * Turns every unit into DWARF section bytes. write_unit appends each unit to one shared set of
 * buffers. The build returns nullopt once info, strings or range lists pass the 32-bit limit.
 * Sections come back as abbrev, info, range lists (only when any were written), then strings.
 */
#include "dwarf/debug_sections.hpp"

#include "dwarf/unit_writer.hpp"

namespace ZUVO::dwarf::detail {
namespace {

// The largest section the 32-bit DWARF format can address (lengths above are reserved).
constexpr size_t kMaxSection = 0xfffffff0;

}  // namespace

std::optional<std::vector<Section>> build_debug_sections(const std::vector<std::shared_ptr<Unit>>& units,
                                                         std::string_view unit_name) {
  SectionBuffers out;
  size_t dies = 0;
  for (const auto& unit : units) dies += unit->size();
  // Reserves twelve bytes per entry once, to spare regrowth; a larger output still grows.
  out.info.reserve(dies * 12);
  for (const auto& unit : units) {
    write_unit(*unit, unit_name, out);
    if (out.info.size() > kMaxSection || out.strings.size() > kMaxSection || out.rnglists.size() > kMaxSection)
      return std::nullopt;
  }

  std::vector<Section> sections;
  sections.push_back({".debug_abbrev", out.abbrevs.section()});
  sections.push_back({".debug_info", out.info.take()});
  if (!out.rnglists.bytes().empty()) sections.push_back({".debug_rnglists", out.rnglists.take()});
  sections.push_back({".debug_str", out.strings.take()});
  return sections;
}

}  // namespace ZUVO::dwarf::detail
