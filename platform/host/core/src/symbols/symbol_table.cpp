#include "symbols/symbol_table.h"

#include <algorithm>

namespace bncore {

namespace {
// Higher is stronger.
int binding_rank(BNSymbolBinding binding) {
  switch (binding) {
    case GlobalBinding: return 3;
    case WeakBinding: return 2;
    case LocalBinding: return 1;
    default: return 0;
  }
}
}  // namespace

bool SymbolTable::preferred(const Entry& a, const Entry& b) {
  if (a.user != b.user) return a.user;
  if (a.user) return a.seq > b.seq;  // the latest user definition names the address
  const int ra = binding_rank(a.symbol->binding), rb = binding_rank(b.symbol->binding);
  if (ra != rb) return ra > rb;
  return a.seq < b.seq;
}

bool SymbolTable::same_key(const BNSymbol& a, const BNSymbol& b) {
  // Name spaces are interned: equal ones are the same object.
  return a.address == b.address && a.raw_name == b.raw_name && a.name_space == b.name_space;
}

void SymbolTable::define(Rc<BNSymbol> symbol, bool user) {
  if (!symbol) return;
  undefine(*symbol, user);
  symbol->auto_defined = !user;
  Entry e{symbol, user, next_seq_++};
  Space& space = spaces_[*symbol->name_space];
  space.by_address.insert(e);
  space.by_raw_name.insert(std::move(e));
}

bool SymbolTable::undefine(const BNSymbol& like, bool user) {
  auto sit = spaces_.find(*like.name_space);
  if (sit == spaces_.end()) return false;
  Space& space = sit->second;
  // The symbols at one address are few; the same entry sits in the raw-name index, where its
  // name and preference find it directly.
  auto [first, last] = space.by_address.equal_range(like.address);
  auto it = std::find_if(first, last, [&](const Entry& e) { return e.user == user && same_key(*e.symbol, like); });
  if (it == last) return false;
  const Entry found = *it;
  space.by_address.erase(it);
  space.by_raw_name.erase(found);
  if (space.by_address.empty()) spaces_.erase(sit);
  return true;
}

Rc<BNSymbol> SymbolTable::at_address(uint64_t address, const Name& name_space) const {
  auto sit = spaces_.find(name_space);
  if (sit == spaces_.end()) return nullptr;
  auto it = sit->second.by_address.lower_bound(address);
  if (it == sit->second.by_address.end() || it->symbol->address != address) return nullptr;
  return it->symbol;
}

std::vector<Rc<BNSymbol>> SymbolTable::all_at_address(uint64_t address, const Name& name_space) const {
  std::vector<Rc<BNSymbol>> out;
  auto sit = spaces_.find(name_space);
  if (sit == spaces_.end()) return out;
  auto [first, last] = sit->second.by_address.equal_range(address);
  for (auto it = first; it != last; ++it) out.push_back(it->symbol);
  return out;
}

Rc<BNSymbol> SymbolTable::by_raw_name(const std::string& name, const Name& name_space) const {
  auto sit = spaces_.find(name_space);
  if (sit == spaces_.end()) return nullptr;
  auto it = sit->second.by_raw_name.lower_bound(std::string_view(name));
  if (it == sit->second.by_raw_name.end() || it->symbol->raw_name != name) return nullptr;
  return it->symbol;
}

std::vector<Rc<BNSymbol>> SymbolTable::all_by_raw_name(const std::string& name,
                                                       const Name* name_space) const {
  std::vector<Rc<BNSymbol>> out;
  for (const auto& [space_name, space] : spaces_) {
    if (name_space && space_name != *name_space) continue;
    auto [first, last] = space.by_raw_name.equal_range(std::string_view(name));
    for (auto it = first; it != last; ++it) out.push_back(it->symbol);
  }
  return out;
}

std::vector<Rc<BNSymbol>> SymbolTable::all(const Name* name_space) const {
  struct Item {
    uint64_t address, seq;
    Rc<BNSymbol> symbol;
  };
  std::vector<Item> items;
  for (const auto& [space_name, space] : spaces_) {
    if (name_space && space_name != *name_space) continue;
    for (const auto& e : space.by_address) items.push_back({e.symbol->address, e.seq, e.symbol});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.address != b.address ? a.address < b.address : a.seq < b.seq;
  });
  std::vector<Rc<BNSymbol>> out;
  out.reserve(items.size());
  for (auto& i : items) out.push_back(std::move(i.symbol));
  return out;
}

size_t SymbolTable::size() const {
  size_t n = 0;
  for (const auto& [name, space] : spaces_) n += space.by_address.size();
  return n;
}

}  // namespace bncore
