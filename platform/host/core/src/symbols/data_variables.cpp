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

DataVariables::Store::Cursor DataVariables::find(const Store& store, uint64_t address) {
  return store.partition_point([&](const Slot& s) { return s.address < address; });
}

const DataVariables::Slot* DataVariables::slot_at(const Store& store, uint64_t address) {
  const auto at = find(store, address);
  if (store.at_end(at) || store[at].address != address) return nullptr;
  return &store[at];
}

DataVariables::~DataVariables() {
  for (const Store* store : {&auto_, &user_}) store->for_each([](const Slot& s) { s.type->release(); });
}

bool DataVariables::define(uint64_t address, Rc<BNType> type, uint8_t confidence, bool user) {
  if (!type) return false;
  if (!user && blacklist_.count(address)) return false;
  Store& store = user ? user_ : auto_;
  const auto at = find(store, address);
  if (!store.at_end(at) && store[at].address == address) {
    Slot& slot = store[at];
    slot.type->release();
    slot.type = type.leak();
    slot.confidence = confidence;
  } else {
    store.insert(at, Slot{address, type.leak(), confidence});
  }
  return true;
}

bool DataVariables::undefine(uint64_t address, bool user, bool blacklist) {
  if (!user && blacklist) blacklist_.insert(address);
  Store& store = user ? user_ : auto_;
  const auto at = find(store, address);
  if (store.at_end(at) || store[at].address != address) return false;
  BNType* type = store[at].type;
  store.erase(at);
  type->release();
  return true;
}

std::optional<DataVariable> DataVariables::at(uint64_t address) const {
  if (const Slot* u = slot_at(user_, address))
    return DataVariable{address, Rc<BNType>::retain(u->type), u->confidence, true};
  if (const Slot* a = slot_at(auto_, address))
    return DataVariable{address, Rc<BNType>::retain(a->type), a->confidence, false};
  return std::nullopt;
}

std::vector<DataVariable> DataVariables::all() const {
  std::vector<DataVariable> out;
  out.reserve(auto_.size() + user_.size());
  Store::Cursor u{}, a{};
  while (!user_.at_end(u) || !auto_.at_end(a)) {
    if (auto_.at_end(a) || (!user_.at_end(u) && user_[u].address <= auto_[a].address)) {
      if (!auto_.at_end(a) && auto_[a].address == user_[u].address) a = auto_.next(a);  // hidden by the user variable
      out.push_back({user_[u].address, Rc<BNType>::retain(user_[u].type), user_[u].confidence, true});
      u = user_.next(u);
    } else {
      out.push_back({auto_[a].address, Rc<BNType>::retain(auto_[a].type), auto_[a].confidence, false});
      a = auto_.next(a);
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
