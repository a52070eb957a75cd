#pragma once
// Symbols: names of addresses, with a type, a binding and a name space.
#include <cstdint>
#include <string>

#include "binaryninjacore.h"
#include "binaryninjaapi/confidence.h"
#include "binaryninjaapi/names.h"
#include "binaryninjaapi/refcount.h"
#include "binaryninjaapi/types.h"

namespace BinaryNinja {

// A type at a view address. `autoDiscovered` is false for a variable the user defined.
struct DataVariable {
  uint64_t address = 0;
  Confidence<Ref<Type>> type;
  bool autoDiscovered = true;

  DataVariable() = default;
  DataVariable(uint64_t a, const Confidence<Ref<Type>>& t, bool is_auto)
      : address(a), type(t), autoDiscovered(is_auto) {}
};

class Symbol : public CoreObject<BNSymbol, BNNewSymbolReference, BNFreeSymbol> {
public:
  // Takes over one core reference.
  explicit Symbol(BNSymbol* symbol);
  Symbol(BNSymbolType type, const std::string& short_name, const std::string& full_name,
         const std::string& raw_name, uint64_t address, BNSymbolBinding binding = NoBinding,
         const NameSpace& name_space = NameSpace(), uint64_t ordinal = 0);
  // One name serving as short, full and raw name.
  Symbol(BNSymbolType type, const std::string& name, uint64_t address,
         BNSymbolBinding binding = NoBinding, const NameSpace& name_space = NameSpace(),
         uint64_t ordinal = 0);

  BNSymbolType GetType() const;
  BNSymbolBinding GetBinding() const;
  std::string GetShortName() const;
  std::string GetFullName() const;
  std::string GetRawName() const;
  uint64_t GetAddress() const;
  uint64_t GetOrdinal() const;
  NameSpace GetNameSpace() const;
  bool IsAutoDefined() const;
};

}  // namespace BinaryNinja
