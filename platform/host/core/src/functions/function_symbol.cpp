// A function's symbol, and the names derived from it.
#include <fmt/format.h>

#include "base/guard.h"
#include "binaryninjacore.h"
#include "functions/function_names.h"
#include "view/view.h"

namespace bncore {

namespace {

bool is_function_symbol(BNSymbolType type) {
  return type == FunctionSymbol || type == ImportedFunctionSymbol || type == LibraryFunctionSymbol ||
         type == SymbolicFunctionSymbol;
}

// The view's preferred function symbol at `address`, counted, or null.
BNSymbol* function_symbol_at(BNBinaryView* view, uint64_t address) {
  size_t count = 0;
  BNSymbol** symbols = BNGetSymbolsAtAddress(view, address, &count, nullptr);
  BNSymbol* found = nullptr;
  for (size_t i = 0; i < count && !found; ++i)
    if (is_function_symbol(BNGetSymbolType(symbols[i]))) found = BNNewSymbolReference(symbols[i]);
  BNFreeSymbolList(symbols, count);
  return found;
}

bool is_thumb(BNArchitecture* arch) {
  char* name = arch ? BNGetArchitectureName(arch) : nullptr;
  const bool thumb = name && std::string(name) == "thumb2";
  BNFreeString(name);
  return thumb;
}

}  // namespace

std::string default_function_name(uint64_t start) { return fmt::format("sub_{:x}", start); }

// The view's symbol when it has one (Thumb symbols may carry the low bit), else "sub_<hex>".
BNSymbol* function_symbol(BNFunction& function) {
  if (BNBinaryView* view = function.view) {
    ViewLock lock(view->lock);
    if (BNSymbol* s = function_symbol_at(view, function.start)) return s;
    if (!(function.start & 1) && is_thumb(function.arch))
      if (BNSymbol* s = function_symbol_at(view, function.start | 1)) return s;
  }
  const std::string name = default_function_name(function.start);
  return BNCreateSymbol(FunctionSymbol, name.c_str(), name.c_str(), name.c_str(), function.start, NoBinding,
                        nullptr, 0);
}

std::string function_name(BNFunction& function) {
  BNSymbol* symbol = function_symbol(function);
  char* text = BNGetSymbolFullName(symbol);
  std::string name = text ? text : "";
  BNFreeString(text);
  BNFreeSymbol(symbol);
  return name.empty() ? default_function_name(function.start) : name;
}

}  // namespace bncore

extern "C" BNSymbol* BNGetFunctionSymbol(BNFunction* function) {
  if (!function) return nullptr;
  return BN_GUARD(bncore::function_symbol(*function), nullptr);
}
