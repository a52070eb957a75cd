#include "dwarf_plugin/generated_names.hpp"

#include <fmt/format.h>

namespace dwarf_plugin {

std::string float_name(const std::string& text, uint64_t width) {
  if (!text.empty()) return text;
  if (width == 8) return "double";
  if (width == 4) return "float";
  return fmt::format("float{}", width);
}

std::string array_label(uint64_t number) { return fmt::format("__array_{}__", number); }

std::string function_type_name(uint64_t number) { return fmt::format("__function_{}__", number); }

}  // namespace dwarf_plugin
