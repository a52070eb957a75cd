/*
 * Builds each symbol as one allocation holding its fixed fields followed by its name bytes. Name
 * spaces are interned, so symbols with equal name spaces share one process-wide Name. The C entry
 * points create symbols, hand out and drop references, and copy names out as new strings. Given a
 * null symbol, the getters answer with an empty name, zero or the default name space instead.
 */
#include "symbols/symbol.h"

#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

#include "base/guard.h"
#include "base/strings.h"

BNSymbol::BNSymbol(BNSymbolType symbol_type, BNSymbolBinding symbol_binding, uint64_t symbol_address,
                   uint64_t symbol_ordinal, const bncore::Name* symbol_name_space)
    : address(symbol_address),
      ordinal(symbol_ordinal),
      name_space(symbol_name_space),
      type(symbol_type),
      binding(symbol_binding) {}

bncore::Rc<BNSymbol> BNSymbol::create(BNSymbolType type, BNSymbolBinding binding, std::string_view short_name,
                                      std::string_view full_name, std::string_view raw_name, uint64_t address,
                                      uint64_t ordinal, const bncore::Name* name_space) {
  // A name equal to the raw one is not stored, and its length stays kSameAsRaw. Example: raw
  // "_Z3foov", short "foo" and full "foo()" store 7 + 3 + 5 = 15 bytes, raw first, so full_name()
  // skips the 3 short bytes after the raw name.
  const bool own_short = short_name != raw_name, own_full = full_name != raw_name;
  const size_t total = raw_name.size() + (own_short ? short_name.size() : 0) + (own_full ? full_name.size() : 0);
  // Keeping the total below kSameAsRaw means no stored length can equal that marker or overflow
  // uint32_t.
  if (total >= kSameAsRaw) throw std::length_error("symbol names too long");
  auto symbol = bncore::Rc<BNSymbol>::adopt(new (NamesBytes{total})
                                                BNSymbol(type, binding, address, ordinal, name_space));
  char* at = const_cast<char*>(symbol->names());
  auto append = [&](std::string_view part) {
    // memcpy is skipped for an empty part, whose data pointer may be null.
    if (!part.empty()) std::memcpy(at, part.data(), part.size());
    at += part.size();
    return static_cast<uint32_t>(part.size());
  };
  symbol->raw_length_ = append(raw_name);
  if (own_short) symbol->short_length_ = append(short_name);
  if (own_full) symbol->full_length_ = append(full_name);
  return symbol;
}

namespace bncore {

const Name& default_name_space() {
  static const Name name{{BN_DEFAULT_NAME_SPACE}, ":"};
  return name;
}

const Name* intern_name_space(const Name& name_space) {
  // The default name space comes back without taking the lock or growing the set.
  if (name_space == default_name_space()) return &default_name_space();
  static std::mutex lock;
  static std::set<Name> interned;
  std::lock_guard<std::mutex> hold(lock);
  // Set nodes are never removed and do not move, so the pointer stays valid for the whole process.
  // A duplicate insert returns the existing node.
  return &*interned.insert(name_space).first;
}

Name name_space_from_c(const BNQualifiedName* name_space) {
  if (!name_space || name_space->count == 0) return default_name_space();
  // Name spaces always join with ":", whatever the caller's structure says.
  return Name{name_from_c(name_space).components, ":"};
}

bool is_default_name_space(const BNQualifiedName* name_space) {
  if (!name_space || name_space->count == 0) return true;
  return name_space->count == 1 && name_space->components && name_space->components[0] &&
         std::string_view(name_space->components[0]) == BN_DEFAULT_NAME_SPACE;
}

const Name* interned_name_space_from_c(const BNQualifiedName* name_space) {
  if (is_default_name_space(name_space)) return &default_name_space();
  return intern_name_space(name_space_from_c(name_space));
}

Rc<BNSymbol> make_symbol(BNSymbolType type, std::string_view short_name, std::string_view full_name,
                         std::string_view raw_name, uint64_t address, BNSymbolBinding binding,
                         const Name& name_space, uint64_t ordinal) {
  return BNSymbol::create(type, binding, short_name, full_name, raw_name, address, ordinal,
                          intern_name_space(name_space.empty() ? default_name_space() : name_space));
}

}  // namespace bncore

using namespace bncore;

extern "C" {

BNSymbol* BNCreateSymbol(BNSymbolType type, const char* short_name, const char* full_name,
                         const char* raw_name, uint64_t address, BNSymbolBinding binding,
                         const BNQualifiedName* name_space, uint64_t ordinal) {
  return BN_GUARD(
      [&]() -> BNSymbol* {
        // Missing names fall back in a chain: short to "", full to short, raw to full. With only
        // "foo" given, all three names are "foo" and its 3 bytes are stored once.
        const std::string_view s = short_name ? short_name : "";
        const std::string_view f = full_name ? std::string_view(full_name) : s;
        const std::string_view r = raw_name ? std::string_view(raw_name) : f;
        // The creation's reference goes to the caller, who drops it with BNFreeSymbol.
        return BNSymbol::create(type, binding, s, f, r, address, ordinal, interned_name_space_from_c(name_space))
            .leak();
      }(),
      nullptr);
}

BNSymbol* BNNewSymbolReference(BNSymbol* symbol) {
  if (symbol) symbol->add_ref();
  return symbol;
}
void BNFreeSymbol(BNSymbol* symbol) {
  if (symbol) symbol->release();
}

BNSymbolType BNGetSymbolType(BNSymbol* symbol) { return symbol ? symbol->type : DataSymbol; }
BNSymbolBinding BNGetSymbolBinding(BNSymbol* symbol) { return symbol ? symbol->binding : NoBinding; }
char* BNGetSymbolShortName(BNSymbol* symbol) {
  return BN_GUARD(alloc_string(symbol ? symbol->short_name() : ""), nullptr);
}
char* BNGetSymbolFullName(BNSymbol* symbol) {
  return BN_GUARD(alloc_string(symbol ? symbol->full_name() : ""), nullptr);
}
char* BNGetSymbolRawName(BNSymbol* symbol) {
  return BN_GUARD(alloc_string(symbol ? symbol->raw_name() : ""), nullptr);
}
uint64_t BNGetSymbolAddress(BNSymbol* symbol) { return symbol ? symbol->address : 0; }
uint64_t BNGetSymbolOrdinal(BNSymbol* symbol) { return symbol ? symbol->ordinal : 0; }
BNQualifiedName BNGetSymbolNameSpace(BNSymbol* symbol) {
  BNQualifiedName out{};
  BN_GUARD(
      [&]() {
        name_to_c(symbol ? *symbol->name_space : default_name_space(), &out);
        return true;
      }(),
      false);
  return out;
}
bool BNIsSymbolAutoDefined(BNSymbol* symbol) { return symbol && symbol->auto_defined.load(); }

}
