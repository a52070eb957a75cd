#include "symbols/symbol_table.h"

#include <algorithm>
#include <tuple>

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
  if (a.user() != b.user()) return a.user();
  if (a.user()) return a.seq() > b.seq();  // the latest user definition names the address
  const int ra = binding_rank(a.symbol().binding), rb = binding_rank(b.symbol().binding);
  if (ra != rb) return ra > rb;
  return a.seq() < b.seq();
}

bool SymbolTable::address_order(const Entry& a, const Entry& b) {
  if (a.symbol().address != b.symbol().address) return a.symbol().address < b.symbol().address;
  return preferred(a, b);
}

bool SymbolTable::name_order(const Entry& a, std::string_view raw_name, uint64_t address, bool user) {
  return std::tuple(a.symbol().raw_name(), a.symbol().address, a.user()) < std::tuple(raw_name, address, user);
}

SymbolTable::~SymbolTable() {
  for (const auto& [name, space] : spaces_) space.by_address.for_each([](const Entry& e) { e.release(); });
}

void SymbolTable::define(Rc<BNSymbol> symbol, bool user) {
  if (!symbol) return;
  undefine(*symbol, user);
  symbol->auto_defined = !user;
  Space& space = spaces_[*symbol->name_space];
  const auto named_at = space.by_name.partition_point(
      [&](const Entry& x) { return name_order(x, symbol->raw_name(), symbol->address, user); });
  const Entry e{symbol.leak(), user, next_seq_++};
  space.by_address.insert(space.by_address.partition_point([&](const Entry& x) { return address_order(x, e); }), e);
  space.by_name.insert(named_at, e);
}

bool SymbolTable::undefine(const BNSymbol& like, bool user) {
  auto sit = spaces_.find(*like.name_space);
  if (sit == spaces_.end()) return false;
  Space& space = sit->second;
  // The name index finds the definition by its key; its number then finds it in the address index.
  const auto named_at = space.by_name.partition_point(
      [&](const Entry& x) { return name_order(x, like.raw_name(), like.address, user); });
  if (space.by_name.at_end(named_at)) return false;
  const Entry found = space.by_name[named_at];
  if (found.user() != user || found.symbol().address != like.address || found.symbol().raw_name() != like.raw_name())
    return false;
  const auto placed_at =
      space.by_address.partition_point([&](const Entry& x) { return address_order(x, found); });
  space.by_name.erase(named_at);
  space.by_address.erase(placed_at);
  found.release();
  if (space.by_address.empty()) spaces_.erase(sit);
  return true;
}

Rc<BNSymbol> SymbolTable::at_address(uint64_t address, const Name& name_space) const {
  auto sit = spaces_.find(name_space);
  if (sit == spaces_.end()) return nullptr;
  const Index& index = sit->second.by_address;
  auto at = index.partition_point([&](const Entry& x) { return x.symbol().address < address; });
  if (index.at_end(at) || index[at].symbol().address != address) return nullptr;
  return index[at].ref();
}

std::vector<Rc<BNSymbol>> SymbolTable::all_at_address(uint64_t address, const Name& name_space) const {
  std::vector<Rc<BNSymbol>> out;
  auto sit = spaces_.find(name_space);
  if (sit == spaces_.end()) return out;
  const Index& index = sit->second.by_address;
  for (auto at = index.partition_point([&](const Entry& x) { return x.symbol().address < address; });
       !index.at_end(at) && index[at].symbol().address == address; at = index.next(at))
    out.push_back(index[at].ref());
  return out;
}

std::vector<const SymbolTable::Entry*> SymbolTable::named(const Space& space, std::string_view name) const {
  std::vector<const Entry*> out;
  const Index& index = space.by_name;
  for (auto at = index.partition_point([&](const Entry& x) { return x.symbol().raw_name() < name; });
       !index.at_end(at) && index[at].symbol().raw_name() == name; at = index.next(at))
    out.push_back(&index[at]);
  return out;
}

std::vector<Rc<BNSymbol>> SymbolTable::in_preference_order(std::vector<const Entry*> entries) {
  std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return preferred(*a, *b); });
  std::vector<Rc<BNSymbol>> out;
  out.reserve(entries.size());
  for (const Entry* e : entries) out.push_back(e->ref());
  return out;
}

Rc<BNSymbol> SymbolTable::by_raw_name(std::string_view name, const Name& name_space) const {
  auto sit = spaces_.find(name_space);
  if (sit == spaces_.end()) return nullptr;
  const auto entries = named(sit->second, name);
  if (entries.empty()) return nullptr;
  return (*std::min_element(entries.begin(), entries.end(),
                            [](const Entry* a, const Entry* b) { return preferred(*a, *b); }))->ref();
}

std::vector<Rc<BNSymbol>> SymbolTable::all_by_raw_name(std::string_view name, const Name* name_space) const {
  std::vector<Rc<BNSymbol>> out;
  for (const auto& [space_name, space] : spaces_) {
    if (name_space && space_name != *name_space) continue;
    for (auto& symbol : in_preference_order(named(space, name))) out.push_back(std::move(symbol));
  }
  return out;
}

std::vector<Rc<BNSymbol>> SymbolTable::all(const Name* name_space) const {
  std::vector<Rc<BNSymbol>> out;
  for_each_entry([&](const Entry& e) { out.push_back(e.ref()); }, name_space);
  return out;
}

size_t SymbolTable::size() const {
  size_t n = 0;
  for (const auto& [name, space] : spaces_) n += space.by_address.size();
  return n;
}

}  // namespace bncore
