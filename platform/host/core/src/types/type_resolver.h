#pragma once
// Named type references resolved through a view's types, for everything that needs the width or
// the layout of a value: a reference itself carries neither. Types may come from a database or a
// type library, so every walk is bounded: a chain of references that loops or runs too long, and
// types nested deeper than any real one, count as unresolved instead of hanging.
#include <cstdint>

#include "types/type.h"

namespace bncore {

struct ViewTypes;

class TypeResolver {
public:
  // References in types that point nowhere the view has stay unresolved. Hold the view's lock
  // while the resolver and the types it returns are in use.
  explicit TypeResolver(const ViewTypes* types) : types_(types) {}

  // Longest chain of references followed, and deepest nesting of arrays measured.
  static constexpr unsigned max_reference_chain = 32;
  static constexpr unsigned max_nesting = 64;

  // The type `type` stands for: `type` itself unless it is a named reference; for a reference, the
  // type it names, following references that name references; null when the chain ends at a name
  // the view does not have, loops, or is longer than `max_reference_chain`.
  const BNType* resolve(const BNType* type) const;

  // The bytes a value of `type` covers: a resolved reference's is the width of the type it names;
  // an array's is its element count times its element's width (saturating); an unresolved
  // reference keeps its own width; anything else its width.
  uint64_t width(const BNType* type) const;

private:
  uint64_t width(const BNType* type, unsigned depth) const;

  const ViewTypes* types_;
};

}  // namespace bncore
