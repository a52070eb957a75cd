#include "binaryninjaapi/symbols.h"

#include "borrowed_name.h"
#include "core_strings.h"

namespace BinaryNinja {

using detail::take_string;

namespace {
BNSymbol* create(BNSymbolType type, const std::string& short_name, const std::string& full_name,
                 const std::string& raw_name, uint64_t address, BNSymbolBinding binding,
                 const NameSpace& name_space, uint64_t ordinal) {
  const detail::BorrowedName ns(name_space);
  return BNCreateSymbol(type, short_name.c_str(), full_name.c_str(), raw_name.c_str(), address, binding, ns.get(),
                        ordinal);
}
}  // namespace

Symbol::Symbol(BNSymbol* symbol) : CoreObject(symbol) {}
Symbol::Symbol(BNSymbolType type, const std::string& short_name, const std::string& full_name,
               const std::string& raw_name, uint64_t address, BNSymbolBinding binding,
               const NameSpace& name_space, uint64_t ordinal)
    : CoreObject(create(type, short_name, full_name, raw_name, address, binding, name_space, ordinal)) {}
Symbol::Symbol(BNSymbolType type, const std::string& name, uint64_t address, BNSymbolBinding binding,
               const NameSpace& name_space, uint64_t ordinal)
    : CoreObject(create(type, name, name, name, address, binding, name_space, ordinal)) {}

BNSymbolType Symbol::GetType() const { return BNGetSymbolType(handle_); }
BNSymbolBinding Symbol::GetBinding() const { return BNGetSymbolBinding(handle_); }
std::string Symbol::GetShortName() const { return take_string(BNGetSymbolShortName(handle_)); }
std::string Symbol::GetFullName() const { return take_string(BNGetSymbolFullName(handle_)); }
std::string Symbol::GetRawName() const { return take_string(BNGetSymbolRawName(handle_)); }
uint64_t Symbol::GetAddress() const { return BNGetSymbolAddress(handle_); }
uint64_t Symbol::GetOrdinal() const { return BNGetSymbolOrdinal(handle_); }
NameSpace Symbol::GetNameSpace() const {
  BNQualifiedName ns = BNGetSymbolNameSpace(handle_);
  NameSpace out(&ns);
  BNFreeQualifiedName(&ns);
  return out;
}
bool Symbol::IsAutoDefined() const { return BNIsSymbolAutoDefined(handle_); }

}  // namespace BinaryNinja
