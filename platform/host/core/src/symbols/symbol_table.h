#pragma once
// The symbols of one view, by name space, address and raw name.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/names.h"
#include "symbols/symbol.h"

namespace bncore {

class SymbolTable {
public:
  // Replaces a symbol of the same kind with the same address, name space and raw name.
  void define(Rc<BNSymbol> symbol, bool user);
  // Removes the symbol of the given kind matching `like` by address, name space and raw name.
  bool undefine(const BNSymbol& like, bool user);

  // The preferred symbol at `address`: a user symbol (the latest), else the auto symbol with the
  // strongest binding, else the first defined.
  Rc<BNSymbol> at_address(uint64_t address, const Name& name_space) const;
  std::vector<Rc<BNSymbol>> all_at_address(uint64_t address, const Name& name_space) const;
  Rc<BNSymbol> by_raw_name(const std::string& name, const Name& name_space) const;
  // `name_space` null: every name space.
  std::vector<Rc<BNSymbol>> all_by_raw_name(const std::string& name, const Name* name_space) const;
  std::vector<Rc<BNSymbol>> all(const Name* name_space) const;
  size_t size() const;

private:
  struct Entry {
    Rc<BNSymbol> symbol;
    bool user = false;
    uint64_t seq = 0;  // definition order
  };
  static bool preferred(const Entry& a, const Entry& b);
  // Each index is one ordered set, sorted by its key and then by preference: the symbols of one
  // address (or raw name) lie together with the preferred one first. That is one node per symbol
  // and index, and a name that many symbols share (a field name repeated once per table entry)
  // does not make a definition scan all the others.
  struct ByAddress {
    using is_transparent = void;
    bool operator()(const Entry& a, const Entry& b) const {
      if (a.symbol->address != b.symbol->address) return a.symbol->address < b.symbol->address;
      return preferred(a, b);
    }
    bool operator()(const Entry& a, uint64_t b) const { return a.symbol->address < b; }
    bool operator()(uint64_t a, const Entry& b) const { return a < b.symbol->address; }
  };
  struct ByRawName {
    using is_transparent = void;
    bool operator()(const Entry& a, const Entry& b) const {
      if (int c = a.symbol->raw_name.compare(b.symbol->raw_name)) return c < 0;
      return preferred(a, b);
    }
    bool operator()(const Entry& a, std::string_view b) const { return a.symbol->raw_name < b; }
    bool operator()(std::string_view a, const Entry& b) const { return a < b.symbol->raw_name; }
  };
  struct Space {
    std::set<Entry, ByAddress> by_address;
    std::set<Entry, ByRawName> by_raw_name;
  };
  static bool same_key(const BNSymbol& a, const BNSymbol& b);

  std::map<Name, Space> spaces_;
  uint64_t next_seq_ = 0;
};

}  // namespace bncore
