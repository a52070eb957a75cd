#pragma once
// A symbol: the core object behind BNSymbol handles. Immutable once created, apart from the flag
// recording how it was last defined in a view. A view can hold hundreds of thousands of them, so
// the record is lean: one allocation with its names after it, and a name equal to the raw name is
// not stored twice.
#include <atomic>
#include <cstdint>
#include <string_view>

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
  // A symbol whose names are stored right after it, in the same allocation.
  static bncore::Rc<BNSymbol> create(BNSymbolType type, BNSymbolBinding binding, std::string_view short_name,
                                     std::string_view full_name, std::string_view raw_name, uint64_t address,
                                     uint64_t ordinal, const bncore::Name* name_space);
  static void operator delete(void* memory) noexcept { ::operator delete(memory); }

  std::string_view short_name() const { return stored(short_length_); }
  std::string_view full_name() const { return stored(full_length_, short_length_ == kSameAsRaw ? 0 : short_length_); }
  std::string_view raw_name() const { return {names(), raw_length_}; }

  const uint64_t address;
  const uint64_t ordinal;
  // Interned, never empty: the default name space when none was given.
  const bncore::Name* const name_space;

private:
  static constexpr uint32_t kSameAsRaw = ~uint32_t{0};
  struct NamesBytes {
    size_t count;
  };
  static void* operator new(size_t size, NamesBytes names) { return ::operator new(size + names.count); }
  static void operator delete(void* memory, NamesBytes) noexcept { ::operator delete(memory); }
  BNSymbol(BNSymbolType symbol_type, BNSymbolBinding symbol_binding, uint64_t symbol_address, uint64_t symbol_ordinal,
           const bncore::Name* symbol_name_space);

  // The raw name, then the short and the full name where they differ from it; no terminators.
  const char* names() const { return reinterpret_cast<const char*>(this + 1); }
  // A name stored after the raw name (and `skip` further bytes), or the raw name.
  std::string_view stored(uint32_t length, uint32_t skip = 0) const {
    if (length == kSameAsRaw) return raw_name();
    return {names() + raw_length_ + skip, length};
  }

  uint32_t raw_length_ = 0;
  uint32_t short_length_ = kSameAsRaw;
  uint32_t full_length_ = kSameAsRaw;

public:
  const BNSymbolType type;
  const BNSymbolBinding binding;
  std::atomic<bool> auto_defined{false};
};

namespace bncore {

// A C name space as the core keeps it: null or empty means the default name space.
Name name_space_from_c(const BNQualifiedName* name_space);
// Whether a C name space names the default one (null, empty, or that one name).
bool is_default_name_space(const BNQualifiedName* name_space);
// The same, interned; the default name space costs no copy.
const Name* interned_name_space_from_c(const BNQualifiedName* name_space);

Rc<BNSymbol> make_symbol(BNSymbolType type, std::string_view short_name, std::string_view full_name,
                         std::string_view raw_name, uint64_t address, BNSymbolBinding binding,
                         const Name& name_space, uint64_t ordinal = 0);

}  // namespace bncore
