#pragma once
// The symbols of one view, by name space, address and raw name.
#include <cstdint>
#include <map>
#include <set>
#include <string>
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
  struct Preference {
    bool operator()(const Entry& a, const Entry& b) const { return preferred(a, b); }
  };
  // Ordered sets rather than vectors: a name that many symbols share (a field name repeated once
  // per table entry) must not make each definition cost a scan of all the others.
  using EntryList = std::set<Entry, Preference>;
  struct Space {
    std::map<uint64_t, EntryList> by_address;  // each list in preference order
    std::map<std::string, EntryList> by_raw_name;
  };
  static bool same_key(const BNSymbol& a, const BNSymbol& b);

  std::map<Name, Space> spaces_;
  uint64_t next_seq_ = 0;
};

}  // namespace bncore
