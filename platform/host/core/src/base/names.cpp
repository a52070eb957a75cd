#include "base/names.h"

#include <cstdlib>

#include "base/strings.h"

namespace bncore {

std::string Name::text() const {
  std::string out;
  for (size_t i = 0; i < components.size(); ++i) {
    if (i) out += join;
    out += components[i];
  }
  return out;
}

Name name_from_c(const BNQualifiedName* name) {
  Name out;
  if (!name) return out;
  out.join = from_c(name->join);
  for (size_t i = 0; i < name->count; ++i) out.components.push_back(from_c(name->components[i]));
  return out;
}

void name_to_c(const Name& name, BNQualifiedName* out) {
  size_t count = 0;
  out->components = alloc_string_list(name.components, &count);
  out->count = count;
  out->join = alloc_string(name.join);
}

}  // namespace bncore

extern "C" {

void BNFreeQualifiedName(BNQualifiedName* name) {
  if (!name) return;
  BNFreeStringList(name->components, name->count);
  BNFreeString(name->join);
  name->components = nullptr;
  name->join = nullptr;
  name->count = 0;
}

void BNFreeQualifiedNameList(BNQualifiedName* names, size_t count) {
  if (!names) return;
  for (size_t i = 0; i < count; ++i) BNFreeQualifiedName(&names[i]);
  std::free(names);
}

}
