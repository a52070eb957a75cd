#include "types/type_resolver.h"

#include "types/view_types.h"

namespace bncore {

const BNType* TypeResolver::resolve(const BNType* type) const {
  for (unsigned step = 0; type && type->cls == NamedTypeReferenceClass; ++step) {
    if (step == max_reference_chain || !types_ || !type->named_ref) return nullptr;
    const ViewTypeEntry* entry = types_->find_ref(*type->named_ref);
    type = entry ? entry->type.get() : nullptr;
  }
  return type;
}

uint64_t TypeResolver::width(const BNType* type) const { return width(type, 0); }

uint64_t TypeResolver::width(const BNType* type, unsigned depth) const {
  if (!type) return 0;
  const BNType* resolved = resolve(type);
  if (!resolved) return type->width;
  if (resolved->cls != ArrayTypeClass) return resolved->width;
  // The element may itself be a reference, whose width the array could not know when it was made.
  if (depth == max_nesting || !resolved->child.type) return resolved->width;
  const uint64_t element = width(resolved->child.type.get(), depth + 1);
  const uint64_t count = resolved->element_count;
  return element && count > UINT64_MAX / element ? UINT64_MAX : element * count;
}

}  // namespace bncore
