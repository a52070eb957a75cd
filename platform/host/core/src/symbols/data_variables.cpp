/*
 * Keeps a view's data variables in two address-ordered stores, one for auto and one for user
 * definitions, plus a set of addresses where auto definitions are refused, and exposes them
 * through C entry points. Each slot holds one type reference, and only confidences below 255 go in
 * a side map. Lookups prefer the user store. The full listing merges both stores by address, so a
 * user definition hides an auto one at the same address.
 */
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

// Yields the first slot whose address is not below `address`. Callers must still compare addresses
// to tell a hit from an insertion place.
OrderedChunks<DataVariables::Slot>::Cursor DataVariables::Store::find(uint64_t address) const {
  return slots.partition_point([&](const Slot& s) { return s.address < address; });
}

const DataVariables::Slot* DataVariables::Store::at(uint64_t address) const {
  const auto c = find(address);
  if (slots.at_end(c) || slots[c].address != address) return nullptr;
  return &slots[c];
}

void DataVariables::Store::put(uint64_t address, Rc<BNType> type, uint8_t confidence) {
  // Confidence 255 is kept as the slot's low type bit and anything lower in `partial`. Updating
  // the map alongside the slot keeps an entry there for each slot without the full bit, which
  // `confidence()` relies on.
  const bool full = confidence == 255;
  if (full)
    partial.erase(address);
  else
    partial[address] = confidence;
  const auto c = find(address);
  // Redefining an address drops the store's reference to the old type, and the new reference moves
  // out of `type` into the slot.
  if (!slots.at_end(c) && slots[c].address == address) {
    slots[c].type()->release();
    slots[c] = Slot(address, type.leak(), full);
  } else {
    slots.insert(c, Slot(address, type.leak(), full));
  }
}

bool DataVariables::Store::remove(uint64_t address) {
  const auto c = find(address);
  if (slots.at_end(c) || slots[c].address != address) return false;
  // The type is read before erasing, because the slot and every cursor are gone afterwards; its
  // reference is dropped last.
  BNType* type = slots[c].type();
  slots.erase(c);
  partial.erase(address);
  type->release();
  return true;
}

DataVariables::Store::~Store() {
  slots.for_each([](const Slot& s) { s.type()->release(); });
}

DataVariables::~DataVariables() = default;

DataVariable DataVariables::variable(const Store& store, const Slot& s) const {
  // Takes a new reference for the returned copy while the store keeps its own; the store's
  // identity decides the user flag.
  return DataVariable{s.address, Rc<BNType>::retain(s.type()), store.confidence(s), &store == &user_};
}

bool DataVariables::define(uint64_t address, Rc<BNType> type, uint8_t confidence, bool user) {
  if (!type) return false;
  // The blacklist only blocks auto definitions; a user definition at a blacklisted address still
  // goes in.
  if (!user && blacklist_.count(address)) return false;
  (user ? user_ : auto_).put(address, std::move(type), confidence);
  return true;
}

bool DataVariables::undefine(uint64_t address, bool user, bool blacklist) {
  // The address is blacklisted even when no auto variable was there. The result says only whether
  // one was removed.
  if (!user && blacklist) blacklist_.insert(address);
  return (user ? user_ : auto_).remove(address);
}

std::optional<DataVariable> DataVariables::at(uint64_t address) const {
  if (const Slot* u = user_.at(address)) return variable(user_, *u);
  if (const Slot* a = auto_.at(address)) return variable(auto_, *a);
  return std::nullopt;
}

std::vector<DataVariable> DataVariables::all() const {
  std::vector<DataVariable> out;
  out.reserve(auto_.slots.size() + user_.slots.size());
  const auto& users = user_.slots;
  const auto& autos = auto_.slots;
  OrderedChunks<Slot>::Cursor u{}, a{};
  // A two-way merge of the address-ordered stores. Example: users {0x10} and autos {0x10, 0x20}
  // give the user 0x10, skipping the auto 0x10, and then the auto 0x20.
  while (!users.at_end(u) || !autos.at_end(a)) {
    if (autos.at_end(a) || (!users.at_end(u) && users[u].address <= autos[a].address)) {
      if (!autos.at_end(a) && autos[a].address == users[u].address) a = autos.next(a);  // hidden by the user one
      out.push_back(variable(user_, users[u]));
      u = users.next(u);
    } else {
      out.push_back(variable(auto_, autos[a]));
      a = autos.next(a);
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
        // The caller's type is retained, so the caller keeps its own reference.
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
  // Clearing the pointer makes a second free of the same entry do nothing.
  if (var->type) var->type->release();
  var->type = nullptr;
}

BNDataVariable* BNGetDataVariables(BNBinaryView* view, size_t* count) {
  // The count is cleared first, so a null view leaves it at zero.
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        const auto all = view->symbols->data_variables.all();
        // One extra zeroed entry means even an empty list is a non-null allocation that
        // BNFreeDataVariables can free.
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
        // A function type creates or finds the function at the symbol's address. Another non-null
        // type becomes an auto data variable there, which is refused at a blacklisted address.
        // With no type, only the symbol is defined.
        const bool is_function = type && type->type && type->type->cls == FunctionTypeClass;
        if (is_function) {
          get_or_create_function(view, platform, symbol->address, false);
        } else if (type && type->type) {
          view->symbols->data_variables.define(symbol->address, Rc<BNType>::retain(type->type),
                                               type->confidence, false);
        }
        view->symbols->symbols.define(Rc<BNSymbol>::retain(symbol), false);
        // This extra reference belongs to the caller; it is separate from the one the symbol table
        // took.
        symbol->add_ref();
        return symbol;
      }(),
      nullptr);
}

}
