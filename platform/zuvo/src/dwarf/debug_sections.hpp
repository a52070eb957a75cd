#pragma once
// The line of DWARF sections of a file, built from its units, in the order containers lay them
// out. Names are the ELF ones; each container writer spells them its own way.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dwarf/entry_tree.hpp"

namespace ZUVO::dwarf::detail {

struct Section {
  std::string name;  // ".debug_info", ...
  std::vector<uint8_t> data;
};

// The bytes of all the sections together.
inline size_t data_size(const std::vector<Section>& sections) {
  size_t total = 0;
  for (const Section& section : sections) total += section.data.size();
  return total;
}

// The sections describing `units`, each named `unit_name`; none when they do not fit the 32-bit
// DWARF format.
std::optional<std::vector<Section>> build_debug_sections(const std::vector<std::shared_ptr<Unit>>& units,
                                                         std::string_view unit_name);

}  // namespace ZUVO::dwarf::detail
