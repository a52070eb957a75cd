// The view-level symbol and comment functions of the C interface.
#include "symbols/view_symbols.h"

#include <cstdlib>
#include <new>
#include <optional>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore/symbols.h"
#include "view/view.h"

namespace bncore {

ViewSymbols::ViewSymbols() = default;
ViewSymbols::~ViewSymbols() = default;

namespace {
// The name space of a lookup; the default one (nearly every lookup) without a copy.
class LookupNameSpace {
public:
  explicit LookupNameSpace(const BNQualifiedName* name_space)
      : storage_(is_default_name_space(name_space) ? Name{} : name_space_from_c(name_space)),
        name_(storage_.empty() ? &default_name_space() : &storage_) {}
  const Name& get() const { return *name_; }

private:
  Name storage_;
  const Name* name_;
};

BNSymbol** to_c_list(const std::vector<Rc<BNSymbol>>& symbols, size_t* count) {
  auto** out = static_cast<BNSymbol**>(std::calloc(symbols.size() + 1, sizeof(BNSymbol*)));
  if (!out) throw std::bad_alloc();
  for (size_t i = 0; i < symbols.size(); ++i) out[i] = symbols[i].share();
  if (count) *count = symbols.size();
  return out;
}

void define(BNBinaryView* view, BNSymbol* symbol, bool user) {
  if (!view || !symbol) return;
  BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        view->symbols->symbols.define(Rc<BNSymbol>::retain(symbol), user);
        return true;
      }(),
      false);
}

void undefine(BNBinaryView* view, BNSymbol* symbol, bool user) {
  if (!view || !symbol) return;
  BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        return view->symbols->symbols.undefine(*symbol, user);
      }(),
      false);
}
}  // namespace

}  // namespace bncore

using namespace bncore;

extern "C" {

void BNDefineAutoSymbol(BNBinaryView* view, BNSymbol* symbol) { define(view, symbol, false); }
void BNDefineUserSymbol(BNBinaryView* view, BNSymbol* symbol) { define(view, symbol, true); }
void BNUndefineAutoSymbol(BNBinaryView* view, BNSymbol* symbol) { undefine(view, symbol, false); }
void BNUndefineUserSymbol(BNBinaryView* view, BNSymbol* symbol) { undefine(view, symbol, true); }

BNSymbol* BNGetSymbolByAddress(BNBinaryView* view, uint64_t address, const BNQualifiedName* name_space) {
  if (!view) return nullptr;
  return BN_GUARD(
      [&] {
        const LookupNameSpace space(name_space);
        ViewLock lock(view->lock);
        return view->symbols->symbols.at_address(address, space.get()).share();
      }(),
      nullptr);
}

BNSymbol* BNGetSymbolByRawName(BNBinaryView* view, const char* name, const BNQualifiedName* name_space) {
  if (!view || !name) return nullptr;
  return BN_GUARD(
      [&] {
        const LookupNameSpace space(name_space);
        ViewLock lock(view->lock);
        return view->symbols->symbols.by_raw_name(name, space.get()).share();
      }(),
      nullptr);
}

BNSymbol** BNGetSymbols(BNBinaryView* view, size_t* count, const BNQualifiedName* name_space) {
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD(
      [&] {
        std::optional<Name> space;
        if (name_space) space = name_space_from_c(name_space);
        ViewLock lock(view->lock);
        return to_c_list(view->symbols->symbols.all(space ? &*space : nullptr), count);
      }(),
      nullptr);
}

BNSymbol** BNGetSymbolsAtAddress(BNBinaryView* view, uint64_t address, size_t* count,
                                 const BNQualifiedName* name_space) {
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD(
      [&] {
        const LookupNameSpace space(name_space);
        ViewLock lock(view->lock);
        return to_c_list(view->symbols->symbols.all_at_address(address, space.get()), count);
      }(),
      nullptr);
}

BNSymbol** BNGetSymbolsByRawName(BNBinaryView* view, const char* name, size_t* count,
                                 const BNQualifiedName* name_space) {
  if (count) *count = 0;
  if (!view || !name) return nullptr;
  return BN_GUARD(
      [&] {
        std::optional<Name> space;
        if (name_space) space = name_space_from_c(name_space);
        ViewLock lock(view->lock);
        return to_c_list(view->symbols->symbols.all_by_raw_name(name, space ? &*space : nullptr), count);
      }(),
      nullptr);
}

void BNFreeSymbolList(BNSymbol** symbols, size_t count) {
  if (!symbols) return;
  for (size_t i = 0; i < count; ++i) BNFreeSymbol(symbols[i]);
  std::free(symbols);
}

char* BNGetGlobalCommentForAddress(BNBinaryView* view, uint64_t address) {
  return BN_GUARD(
      [&] {
        if (!view) return alloc_string("");
        ViewLock lock(view->lock);
        auto it = view->symbols->comments.find(address);
        return alloc_string(it == view->symbols->comments.end() ? std::string() : it->second);
      }(),
      nullptr);
}

void BNSetGlobalCommentForAddress(BNBinaryView* view, uint64_t address, const char* comment) {
  if (!view) return;
  BN_GUARD(
      [&] {
        std::string text = from_c(comment);
        ViewLock lock(view->lock);
        if (text.empty())
          view->symbols->comments.erase(address);
        else
          view->symbols->comments[address] = std::move(text);
        return true;
      }(),
      false);
}

uint64_t* BNGetGlobalCommentedAddresses(BNBinaryView* view, size_t* count) {
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        const auto& comments = view->symbols->comments;
        auto* out = static_cast<uint64_t*>(std::calloc(comments.size() + 1, sizeof(uint64_t)));
        if (!out) throw std::bad_alloc();
        size_t i = 0;
        for (const auto& [address, text] : comments) out[i++] = address;
        if (count) *count = i;
        return out;
      }(),
      nullptr);
}

void BNFreeGlobalCommentedAddresses(uint64_t* addresses) { std::free(addresses); }

}
