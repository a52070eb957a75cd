#pragma once
// A symbol: the core object behind BNSymbol handles. Immutable once created, apart from the flag
// recording how it was last defined in a view.
#include <atomic>
#include <cstdint>
#include <string>

#include "base/names.h"
#include "base/object.h"
#include "binaryninjacore/symbols.h"

namespace bncore {
// The view's default name space ("BNINTERNALNAMESPACE", join ":").
const Name& default_name_space();
// The one process-wide copy of `name_space`: symbols keep a pointer to it instead of a copy each,
// so that equal name spaces are also the same pointer.
const Name* intern_name_space(const Name& name_space);
}  // namespace bncore

struct BNSymbol : bncore::Object {
  BNSymbolType type = DataSymbol;
  BNSymbolBinding binding = NoBinding;
  std::string short_name;
  std::string full_name;
  std::string raw_name;
  uint64_t address = 0;
  uint64_t ordinal = 0;
  // Interned, never empty: the default name space when none was given.
  const bncore::Name* name_space = &bncore::default_name_space();
  std::atomic<bool> auto_defined{false};
};

namespace bncore {

// A C name space as the core keeps it: null or empty means the default name space.
Name name_space_from_c(const BNQualifiedName* name_space);

Rc<BNSymbol> make_symbol(BNSymbolType type, std::string short_name, std::string full_name,
                         std::string raw_name, uint64_t address, BNSymbolBinding binding,
                         Name name_space, uint64_t ordinal = 0);

}  // namespace bncore
