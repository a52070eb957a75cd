#pragma once
// The symbols of one view, by name space, address and raw name. The table keeps each definition
// as a plain record (symbols/symbol_records.h) and hands out symbol objects made from it.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "base/names.h"
#include "symbols/ordered_chunks.h"
#include "symbols/symbol.h"
#include "symbols/symbol_records.h"

namespace bncore {

class SymbolTable {
public:
  SymbolTable() = default;
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  // A definition as for_each shows it; its texts stay valid until the table changes.
  struct Definition {
    BNSymbolType type;
    BNSymbolBinding binding;
    std::string_view short_name, full_name, raw_name;
    uint64_t address;
    uint64_t ordinal;
    const Name* name_space;  // interned
    bool user;
  };

  // Replaces a symbol of the same kind with the same address, name space and raw name. The
  // table keeps the symbol's values; `symbol` records how it was last defined.
  void define(const Rc<BNSymbol>& symbol, bool user);
  // The same for a definition given by its values, without a symbol object (`name_space`
  // interned, not null).
  void define(const Definition& definition);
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
  // Calls `visit(definition)` for every definition in the order of all() (`name_space` null:
  // every name space), without making symbol objects.
  template <typename Visit>
  void for_each(Visit&& visit, const Name* name_space = nullptr) const;
  size_t size() const { return records_.size(); }

private:
  // The indexes hold record numbers: the address index in order of address, then preference;
  // the name index in order of the raw name's hash, address, kind and raw name, at most one
  // record per such key (the hash sits in the entry, and a name's definitions, often many, are
  // told apart by address, so that a search compares numbers instead of reading names). A definition is found in the name index by its key, and
  // then in the address index by its address, kind, binding and number, so that replacing or
  // removing one never scans the others at its address or with its name.
  using Index = OrderedChunks<uint32_t>;
  struct Named {
    uint32_t hash;
    uint32_t id;
  };
  using NameIndex = OrderedChunks<Named>;
  struct Space {
    const Name* name = nullptr;  // interned
    Index by_address;
    NameIndex by_name;
  };
  static uint32_t hash_of(std::string_view name) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(name));
  }
  struct Key {
    Key(std::string_view name, uint64_t at, bool is_user)
        : raw_name(name), hash(hash_of(name)), address(at), user(is_user) {}
    std::string_view raw_name;
    uint32_t hash;
    uint64_t address;
    bool user;
  };

  const SymbolRecord& record(uint32_t id) const { return records_[id]; }
  // Whether `a` names its address (or raw name) before `b`.
  static bool preferred(const SymbolRecord& a, const SymbolRecord& b);
  static bool address_order(const SymbolRecord& a, const SymbolRecord& b);
  bool name_order(const Named& a, const Key& key) const;
  bool same_key(const Named& a, const Key& key) const;
  NameIndex::Cursor find_by_name(const Space& space, const Key& key) const;
  Index::Cursor find_by_address(const Space& space, const SymbolRecord& r) const;
  // Removes the definition at `named_at` of the name index from both indexes and the store.
  void remove(Space& space, NameIndex::Cursor named_at);

  // A symbol object with a definition's values, for the callers that ask for one.
  static Rc<BNSymbol> make(const Definition& d);
  Rc<BNSymbol> make(uint32_t id, const Space& space) const;
  Definition definition(uint32_t id, const Space& space) const;
  // The records of `space` at an address, or with a raw name.
  std::vector<uint32_t> at(const Space& space, uint64_t address) const;
  std::vector<uint32_t> named(const Space& space, std::string_view name) const;
  const Space* space(const Name& name_space) const;
  Space& space_for(const Name* name_space);

  std::map<Name, Space> spaces_;
  // The space of the last definition: definitions come in long runs of one name space.
  const Name* last_name_space_ = nullptr;
  Space* last_space_ = nullptr;
  SymbolRecords records_;
  SymbolText text_;
  uint64_t next_seq_ = 0;
};

template <typename Visit>
void SymbolTable::for_each(Visit&& visit, const Name* name_space) const {
  // The address index keeps an address's definitions in preference order; the list wants them in
  // definition order, so each address's run, over all name spaces, is reordered on its own.
  struct Walk {
    const Space* space;
    Index::Cursor cursor;
  };
  std::vector<Walk> walks;
  for (const auto& [name, space] : spaces_)
    if (!name_space || name == *name_space) walks.push_back({&space, Index::Cursor{}});
  std::vector<std::pair<uint32_t, const Space*>> run;
  for (;;) {
    bool any = false;
    uint64_t address = 0;  // the lowest address any name space has left
    for (const Walk& w : walks) {
      if (w.space->by_address.at_end(w.cursor)) continue;
      const uint64_t a = record(w.space->by_address[w.cursor]).address;
      if (!any || a < address) address = a;
      any = true;
    }
    if (!any) return;
    run.clear();
    for (Walk& w : walks) {
      const Index& index = w.space->by_address;
      for (; !index.at_end(w.cursor) && record(index[w.cursor]).address == address; w.cursor = index.next(w.cursor))
        run.emplace_back(index[w.cursor], w.space);
    }
    std::sort(run.begin(), run.end(),
              [&](const auto& a, const auto& b) { return record(a.first).seq < record(b.first).seq; });
    for (const auto& [id, space] : run) visit(definition(id, *space));
  }
}

}  // namespace bncore
