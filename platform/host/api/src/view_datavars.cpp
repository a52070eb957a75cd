// BinaryView: data variables.
#include "binaryninjaapi/architecture.h"
#include "binaryninjaapi/binaryview.h"
#include "binaryninjaapi/symbols.h"
#include "binaryninjaapi/types.h"

namespace BinaryNinja {

namespace {
BNTypeWithConfidence core_type(const Confidence<Ref<Type>>& type) {
  return {type.GetValue() ? type.GetValue()->GetObject() : nullptr, type.GetConfidence()};
}

// Takes over the type reference of a core data variable.
DataVariable take(BNDataVariable& var) {
  Ref<Type> type = var.type ? new Type(var.type) : nullptr;
  var.type = nullptr;
  return DataVariable(var.address, Confidence<Ref<Type>>(type, var.typeConfidence), var.autoDiscovered);
}
}  // namespace

bool BinaryView::GetDataVariableAtAddress(uint64_t address, DataVariable& result) {
  BNDataVariable var{};
  if (!BNGetDataVariableAtAddress(handle_, address, &var)) return false;
  result = take(var);
  return true;
}

std::map<uint64_t, DataVariable> BinaryView::GetDataVariables() {
  size_t count = 0;
  BNDataVariable* vars = BNGetDataVariables(handle_, &count);
  std::map<uint64_t, DataVariable> out;
  for (size_t i = 0; i < count; ++i) out.emplace(vars[i].address, take(vars[i]));
  BNFreeDataVariables(vars, count);
  return out;
}

void BinaryView::DefineDataVariable(uint64_t address, const Confidence<Ref<Type>>& type) {
  const BNTypeWithConfidence t = core_type(type);
  BNDefineDataVariable(handle_, address, &t);
}

void BinaryView::DefineUserDataVariable(uint64_t address, const Confidence<Ref<Type>>& type) {
  const BNTypeWithConfidence t = core_type(type);
  BNDefineUserDataVariable(handle_, address, &t);
}

void BinaryView::UndefineDataVariable(uint64_t address, bool blacklist) {
  BNUndefineDataVariable(handle_, address, blacklist);
}

void BinaryView::UndefineUserDataVariable(uint64_t address) { BNUndefineUserDataVariable(handle_, address); }

Ref<Symbol> BinaryView::DefineAutoSymbolAndVariableOrFunction(Ref<Platform> platform, Ref<Symbol> symbol,
                                                              const Confidence<Ref<Type>>& type) {
  if (!symbol) return nullptr;
  const BNTypeWithConfidence t = core_type(type);
  BNSymbol* sym = BNDefineAutoSymbolAndVariableOrFunction(
      handle_, platform ? platform->GetObject() : nullptr, symbol->GetObject(), &t);
  return sym ? new Symbol(sym) : nullptr;
}

}  // namespace BinaryNinja
