#pragma once
// The symbols of one view, by name space, address and raw name.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "base/names.h"
#include "symbols/ordered_chunks.h"
#include "symbols/symbol.h"

namespace bncore {

class SymbolTable {
public:
  SymbolTable() = default;
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;
  ~SymbolTable();

  // Replaces a symbol of the same kind with the same address, name space and raw name.
  void define(Rc<BNSymbol> symbol, bool user);
  // Removes the symbol of the given kind matching `like` by address, name space and raw name.
  bool undefine(const BNSymbol& like, bool user);

  // The preferred symbol at `address`: a user symbol (the latest), else the auto symbol with the
  // strongest binding, else the first defined.
  Rc<BNSymbol> at_address(uint64_t address, const Name& name_space) const;
  // In order of preference.
  std::vector<Rc<BNSymbol>> all_at_address(uint64_t address, const Name& name_space) const;
  // The preferred symbol with that raw name, at any address.
  Rc<BNSymbol> by_raw_name(std::string_view name, const Name& name_space) const;
  // In order of preference; `name_space` null: every name space.
  std::vector<Rc<BNSymbol>> all_by_raw_name(std::string_view name, const Name* name_space) const;
  // By address, then in definition order.
  std::vector<Rc<BNSymbol>> all(const Name* name_space) const;
  // Calls `visit(symbol, user)` (the symbol, whether that definition is a user one) for every
  // definition in the order of all(), without copying the list.
  template <typename Visit>
  void for_each(Visit&& visit, const Name* name_space = nullptr) const;
  size_t size() const;

private:
  // One definition: the symbol and when, and as what kind, it was defined. The definition number's
  // top bit is the kind, so an entry is two plain words that the indexes move as bytes. The
  // definition's one reference to the symbol belongs to the table: taken when it is defined,
  // dropped when it is removed from both indexes.
  class Entry {
  public:
    Entry(BNSymbol* symbol, bool user, uint64_t seq) : symbol_(symbol), seq_(seq | (user ? kUser : 0)) {}
    const BNSymbol& symbol() const { return *symbol_; }
    Rc<BNSymbol> ref() const { return Rc<BNSymbol>::retain(symbol_); }
    void release() const { symbol_->release(); }
    bool user() const { return (seq_ & kUser) != 0; }
    uint64_t seq() const { return seq_ & ~kUser; }

  private:
    static constexpr uint64_t kUser = uint64_t{1} << 63;
    BNSymbol* symbol_;
    uint64_t seq_;
  };
  using Index = OrderedChunks<Entry>;

  // Whether `a` names its address (or raw name) before `b`.
  static bool preferred(const Entry& a, const Entry& b);
  // The order of the address index: address, then preference. A definition is found in it from
  // its address, kind, binding and number, so that erasing one never scans its neighbours.
  static bool address_order(const Entry& a, const Entry& b);
  // The order of the name index: raw name, address, kind; at most one entry per such key.
  static bool name_order(const Entry& a, std::string_view raw_name, uint64_t address, bool user);

  struct Space {
    Index by_address;
    Index by_name;
  };
  // The definitions of `name_space` at one address (or with one raw name), in preference order.
  static std::vector<Rc<BNSymbol>> in_preference_order(std::vector<const Entry*> entries);
  std::vector<const Entry*> named(const Space& space, std::string_view name) const;

  // for_each with the definitions themselves.
  template <typename Visit>
  void for_each_entry(Visit&& visit, const Name* name_space) const;

  std::map<Name, Space> spaces_;
  uint64_t next_seq_ = 0;
};

template <typename Visit>
void SymbolTable::for_each(Visit&& visit, const Name* name_space) const {
  for_each_entry([&](const Entry& e) { visit(e.symbol(), e.user()); }, name_space);
}

template <typename Visit>
void SymbolTable::for_each_entry(Visit&& visit, const Name* name_space) const {
  // The address index keeps an address's definitions in preference order; the list wants them in
  // definition order, so each address's run, over all name spaces, is reordered on its own.
  std::vector<std::pair<const Index*, Index::Cursor>> cursors;
  for (const auto& [name, space] : spaces_)
    if (!name_space || name == *name_space) cursors.emplace_back(&space.by_address, Index::Cursor{});
  std::vector<const Entry*> run;
  for (;;) {
    bool any = false;
    uint64_t address = 0;  // the lowest address any name space has left
    for (const auto& [index, cursor] : cursors) {
      if (index->at_end(cursor)) continue;
      const uint64_t a = (*index)[cursor].symbol().address;
      if (!any || a < address) address = a;
      any = true;
    }
    if (!any) return;
    run.clear();
    for (auto& [index, cursor] : cursors) {
      for (; !index->at_end(cursor) && (*index)[cursor].symbol().address == address; cursor = index->next(cursor))
        run.push_back(&(*index)[cursor]);
    }
    std::sort(run.begin(), run.end(), [](const Entry* a, const Entry* b) { return a->seq() < b->seq(); });
    for (const Entry* e : run) visit(*e);
  }
}

}  // namespace bncore
