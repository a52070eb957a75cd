#include "symbols/symbol.h"

#include <mutex>
#include <set>

#include "base/guard.h"
#include "base/strings.h"

namespace bncore {

const Name& default_name_space() {
  static const Name name{{BN_DEFAULT_NAME_SPACE}, ":"};
  return name;
}

const Name* intern_name_space(const Name& name_space) {
  if (name_space == default_name_space()) return &default_name_space();
  static std::mutex lock;
  static std::set<Name> interned;
  std::lock_guard<std::mutex> hold(lock);
  return &*interned.insert(name_space).first;
}

Name name_space_from_c(const BNQualifiedName* name_space) {
  if (!name_space || name_space->count == 0) return default_name_space();
  // Name spaces always join with ":", whatever the caller's structure says.
  return Name{name_from_c(name_space).components, ":"};
}

Rc<BNSymbol> make_symbol(BNSymbolType type, std::string short_name, std::string full_name,
                         std::string raw_name, uint64_t address, BNSymbolBinding binding,
                         Name name_space, uint64_t ordinal) {
  auto sym = make<BNSymbol>();
  sym->type = type;
  sym->binding = binding;
  sym->short_name = std::move(short_name);
  sym->full_name = std::move(full_name);
  sym->raw_name = std::move(raw_name);
  sym->address = address;
  sym->ordinal = ordinal;
  sym->name_space = intern_name_space(name_space.empty() ? default_name_space() : name_space);
  return sym;
}

}  // namespace bncore

using namespace bncore;

extern "C" {

BNSymbol* BNCreateSymbol(BNSymbolType type, const char* short_name, const char* full_name,
                         const char* raw_name, uint64_t address, BNSymbolBinding binding,
                         const BNQualifiedName* name_space, uint64_t ordinal) {
  return BN_GUARD(
      [&]() -> BNSymbol* {
        std::string s = from_c(short_name);
        std::string f = full_name ? std::string(full_name) : s;
        std::string r = raw_name ? std::string(raw_name) : f;
        return make_symbol(type, std::move(s), std::move(f), std::move(r), address, binding,
                           name_space_from_c(name_space), ordinal)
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
  return BN_GUARD(alloc_string(symbol ? symbol->short_name : ""), nullptr);
}
char* BNGetSymbolFullName(BNSymbol* symbol) {
  return BN_GUARD(alloc_string(symbol ? symbol->full_name : ""), nullptr);
}
char* BNGetSymbolRawName(BNSymbol* symbol) {
  return BN_GUARD(alloc_string(symbol ? symbol->raw_name : ""), nullptr);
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
