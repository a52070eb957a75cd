#include "symbols/data_variables.h"

#include <cstdlib>
#include <new>

#include "base/guard.h"
#include "binaryninjacore/datavars.h"
#include "functions/analysis.h"
#include "symbols/symbol.h"
#include "symbols/view_symbols.h"
#include "view/view.h"

namespace bncore {

bool DataVariables::define(uint64_t address, Rc<BNType> type, uint8_t confidence, bool user) {
  if (!type) return false;
  if (!user && blacklist_.count(address)) return false;
  (user ? user_ : auto_)[address] = Slot{std::move(type), confidence};
  return true;
}

bool DataVariables::undefine(uint64_t address, bool user, bool blacklist) {
  if (!user && blacklist) blacklist_.insert(address);
  return (user ? user_ : auto_).erase(address) > 0;
}

std::optional<DataVariable> DataVariables::at(uint64_t address) const {
  if (auto u = user_.find(address); u != user_.end())
    return DataVariable{address, u->second.type, u->second.confidence, true};
  if (auto a = auto_.find(address); a != auto_.end())
    return DataVariable{address, a->second.type, a->second.confidence, false};
  return std::nullopt;
}

std::vector<DataVariable> DataVariables::all() const {
  std::vector<DataVariable> out;
  auto u = user_.begin();
  auto a = auto_.begin();
  while (u != user_.end() || a != auto_.end()) {
    if (a == auto_.end() || (u != user_.end() && u->first <= a->first)) {
      if (a != auto_.end() && a->first == u->first) ++a;  // hidden by the user variable
      out.push_back({u->first, u->second.type, u->second.confidence, true});
      ++u;
    } else {
      out.push_back({a->first, a->second.type, a->second.confidence, false});
      ++a;
    }
  }
  return out;
}

namespace {
void to_c(const DataVariable& v, BNDataVariable* out) {
  out->address = v.address;
  out->type = v.type.share();
  out->autoDiscovered = !v.user;
  out->typeConfidence = v.confidence;
}

void define(BNBinaryView* view, uint64_t address, const BNTypeWithConfidence* type, bool user) {
  if (!view || !type || !type->type) return;
  BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        return view->symbols->data_variables.define(address, Rc<BNType>::retain(type->type),
                                                    type->confidence, user);
      }(),
      false);
}
}  // namespace

}  // namespace bncore

using namespace bncore;

extern "C" {

void BNDefineDataVariable(BNBinaryView* view, uint64_t address, const BNTypeWithConfidence* type) {
  define(view, address, type, false);
}
void BNDefineUserDataVariable(BNBinaryView* view, uint64_t address, const BNTypeWithConfidence* type) {
  define(view, address, type, true);
}
void BNUndefineDataVariable(BNBinaryView* view, uint64_t address, bool blacklist) {
  if (!view) return;
  ViewLock lock(view->lock);
  BN_GUARD(view->symbols->data_variables.undefine(address, false, blacklist), false);
}
void BNUndefineUserDataVariable(BNBinaryView* view, uint64_t address) {
  if (!view) return;
  ViewLock lock(view->lock);
  BN_GUARD(view->symbols->data_variables.undefine(address, true, false), false);
}

bool BNGetDataVariableAtAddress(BNBinaryView* view, uint64_t address, BNDataVariable* var) {
  if (!view || !var) return false;
  ViewLock lock(view->lock);
  auto found = view->symbols->data_variables.at(address);
  if (!found) return false;
  to_c(*found, var);
  return true;
}

void BNFreeDataVariable(BNDataVariable* var) {
  if (!var) return;
  if (var->type) var->type->release();
  var->type = nullptr;
}

BNDataVariable* BNGetDataVariables(BNBinaryView* view, size_t* count) {
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        const auto all = view->symbols->data_variables.all();
        auto* out = static_cast<BNDataVariable*>(std::calloc(all.size() + 1, sizeof(BNDataVariable)));
        if (!out) throw std::bad_alloc();
        for (size_t i = 0; i < all.size(); ++i) to_c(all[i], &out[i]);
        if (count) *count = all.size();
        return out;
      }(),
      nullptr);
}

void BNFreeDataVariables(BNDataVariable* vars, size_t count) {
  if (!vars) return;
  for (size_t i = 0; i < count; ++i) BNFreeDataVariable(&vars[i]);
  std::free(vars);
}

BNSymbol* BNDefineAutoSymbolAndVariableOrFunction(BNBinaryView* view, BNPlatform* platform,
                                                  BNSymbol* symbol, const BNTypeWithConfidence* type) {
  if (!view || !symbol) return nullptr;
  return BN_GUARD(
      [&]() -> BNSymbol* {
        ViewLock lock(view->lock);
        const bool is_function = type && type->type && type->type->cls == FunctionTypeClass;
        if (is_function) {
          get_or_create_function(view, platform, symbol->address, false);
        } else if (type && type->type) {
          view->symbols->data_variables.define(symbol->address, Rc<BNType>::retain(type->type),
                                               type->confidence, false);
        }
        view->symbols->symbols.define(Rc<BNSymbol>::retain(symbol), false);
        symbol->add_ref();
        return symbol;
      }(),
      nullptr);
}

}
