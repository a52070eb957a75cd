#pragma once
// The core's own form of a qualified name, and conversion from and to the C structure.
#include <string>
#include <vector>

#include "binaryninjacore/names.h"

namespace bncore {

struct Name {
  std::vector<std::string> components;
  std::string join = "::";

  std::string text() const;  // components joined
  bool empty() const { return components.empty(); }
  auto operator<=>(const Name& o) const = default;
};

Name name_from_c(const BNQualifiedName* name);
// Fills `out` with heap copies (released by BNFreeQualifiedName).
void name_to_c(const Name& name, BNQualifiedName* out);

}  // namespace bncore
