#include "binaryninja/to_string.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace binaryninja {

std::string to_string(const BinaryNinja::QualifiedName& name) {
  if (name.IsEmpty()) return {};
  if (name.size() == 1) return name.GetString(NoTokenEscapingType);
  return fmt::to_string(fmt::join(name.begin(), name.end(), name.GetJoinString()));
}

}  // namespace binaryninja
