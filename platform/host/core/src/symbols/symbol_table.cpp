#include "symbols/symbol_table.h"

#include <algorithm>

namespace bncore {

namespace {
// Higher is stronger.
int binding_rank(uint8_t binding) {
  switch (binding) {
    case GlobalBinding: return 3;
    case WeakBinding: return 2;
    case LocalBinding: return 1;
    default: return 0;
  }
}
}  // namespace

bool SymbolTable::preferred(const SymbolRecord& a, const SymbolRecord& b) {
  if (a.user != b.user) return a.user;
  if (a.user) return a.seq > b.seq;  // the latest user definition names the address
  const int ra = binding_rank(a.binding), rb = binding_rank(b.binding);
  if (ra != rb) return ra > rb;
  return a.seq < b.seq;
}

bool SymbolTable::address_order(const SymbolRecord& a, const SymbolRecord& b) {
  if (a.address != b.address) return a.address < b.address;
  return preferred(a, b);
}

bool SymbolTable::name_order(const Named& a, const Key& key) const {
  if (a.hash != key.hash) return a.hash < key.hash;
  const SymbolRecord& r = record(a.id);
  if (r.address != key.address) return r.address < key.address;
  if (r.user != key.user) return r.user < key.user;
  return text_.raw_name(r) < key.raw_name;
}

bool SymbolTable::same_key(const Named& a, const Key& key) const {
  const SymbolRecord& r = record(a.id);
  return a.hash == key.hash && r.user == key.user && r.address == key.address && text_.raw_name(r) == key.raw_name;
}

SymbolTable::NameIndex::Cursor SymbolTable::find_by_name(const Space& space, const Key& key) const {
  return space.by_name.partition_point([&](const Named& n) { return name_order(n, key); });
}

SymbolTable::Index::Cursor SymbolTable::find_by_address(const Space& space, const SymbolRecord& r) const {
  return space.by_address.partition_point([&](uint32_t id) { return address_order(record(id), r); });
}

void SymbolTable::remove(Space& space, NameIndex::Cursor named_at) {
  const uint32_t id = space.by_name[named_at].id;
  space.by_name.erase(named_at);
  // Its address, kind, binding and number place the definition exactly.
  space.by_address.erase(find_by_address(space, record(id)));
  text_.forget(record(id));
  records_.remove(id);
}

SymbolTable::Space& SymbolTable::space_for(const Name* name_space) {
  if (name_space != last_name_space_) {
    Space& space = spaces_[*name_space];
    space.name = name_space;
    last_name_space_ = name_space;
    last_space_ = &space;
  }
  return *last_space_;
}

void SymbolTable::define(const Rc<BNSymbol>& symbol, bool user) {
  if (!symbol) return;
  symbol->auto_defined = !user;
  define(Definition{symbol->type, symbol->binding, symbol->short_name(), symbol->full_name(), symbol->raw_name(),
                    symbol->address, symbol->ordinal, symbol->name_space, user});
}

void SymbolTable::define(const Definition& d) {
  Space& space = space_for(d.name_space);
  // One search of the name index finds both the definition this one replaces and its place.
  const Key key{d.raw_name, d.address, d.user};
  auto named_at = find_by_name(space, key);
  if (!space.by_name.at_end(named_at) && same_key(space.by_name[named_at], key)) {
    remove(space, named_at);
    named_at = find_by_name(space, key);
  }
  SymbolRecord r;
  r.address = d.address;
  r.seq = next_seq_++;
  r.type = static_cast<uint8_t>(d.type);
  r.binding = static_cast<uint8_t>(d.binding);
  r.user = d.user;
  text_.store(r, d.short_name, d.full_name, d.raw_name, d.ordinal);
  const uint32_t id = records_.add(r);
  space.by_address.insert(find_by_address(space, r), id);
  space.by_name.insert(named_at, Named{key.hash, id});
  if (text_.wants_compaction()) text_.compact([&](auto&& visit) { records_.for_each(visit); });
}

bool SymbolTable::undefine(const BNSymbol& like, bool user) {
  auto sit = spaces_.find(*like.name_space);
  if (sit == spaces_.end()) return false;
  Space& space = sit->second;
  const Key key{like.raw_name(), like.address, user};
  const auto named_at = find_by_name(space, key);
  if (space.by_name.at_end(named_at) || !same_key(space.by_name[named_at], key)) return false;
  remove(space, named_at);
  if (space.by_address.empty()) {
    if (last_space_ == &space) {
      last_name_space_ = nullptr;
      last_space_ = nullptr;
    }
    spaces_.erase(sit);
  }
  if (text_.wants_compaction()) text_.compact([&](auto&& visit) { records_.for_each(visit); });
  return true;
}

SymbolTable::Definition SymbolTable::definition(uint32_t id, const Space& space) const {
  const SymbolRecord& r = record(id);
  return {static_cast<BNSymbolType>(r.type), static_cast<BNSymbolBinding>(r.binding), text_.short_name(r),
          text_.full_name(r), text_.raw_name(r), r.address, text_.ordinal(r), space.name, r.user};
}

Rc<BNSymbol> SymbolTable::make(const Definition& d) {
  Rc<BNSymbol> symbol = BNSymbol::create(d.type, d.binding, d.short_name, d.full_name, d.raw_name, d.address,
                                         d.ordinal, d.name_space);
  symbol->auto_defined = !d.user;
  return symbol;
}

Rc<BNSymbol> SymbolTable::make(uint32_t id, const Space& space) const { return make(definition(id, space)); }

const SymbolTable::Space* SymbolTable::space(const Name& name_space) const {
  auto it = spaces_.find(name_space);
  return it == spaces_.end() ? nullptr : &it->second;
}

std::vector<uint32_t> SymbolTable::at(const Space& space, uint64_t address) const {
  std::vector<uint32_t> out;
  const Index& index = space.by_address;
  for (auto c = index.partition_point([&](uint32_t id) { return record(id).address < address; });
       !index.at_end(c) && record(index[c]).address == address; c = index.next(c))
    out.push_back(index[c]);
  return out;
}

std::vector<uint32_t> SymbolTable::named(const Space& space, std::string_view name) const {
  std::vector<uint32_t> out;
  const NameIndex& index = space.by_name;
  const uint32_t hash = hash_of(name);
  for (auto c = index.partition_point([&](const Named& n) { return n.hash < hash; });
       !index.at_end(c) && index[c].hash == hash; c = index.next(c))
    if (text_.raw_name(record(index[c].id)) == name) out.push_back(index[c].id);
  // The name index orders one hash's definitions by address; callers want preference.
  std::sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) { return preferred(record(a), record(b)); });
  return out;
}

Rc<BNSymbol> SymbolTable::at_address(uint64_t address, const Name& name_space) const {
  const Space* s = space(name_space);
  if (!s) return nullptr;
  auto c = s->by_address.partition_point([&](uint32_t id) { return record(id).address < address; });
  if (s->by_address.at_end(c) || record(s->by_address[c]).address != address) return nullptr;
  return make(s->by_address[c], *s);
}

std::vector<Rc<BNSymbol>> SymbolTable::all_at_address(uint64_t address, const Name& name_space) const {
  std::vector<Rc<BNSymbol>> out;
  if (const Space* s = space(name_space))
    for (uint32_t id : at(*s, address)) out.push_back(make(id, *s));
  return out;
}

Rc<BNSymbol> SymbolTable::by_raw_name(std::string_view name, const Name& name_space) const {
  const Space* s = space(name_space);
  if (!s) return nullptr;
  const std::vector<uint32_t> ids = named(*s, name);
  return ids.empty() ? nullptr : make(ids.front(), *s);
}

std::vector<Rc<BNSymbol>> SymbolTable::all_by_raw_name(std::string_view name, const Name* name_space) const {
  std::vector<Rc<BNSymbol>> out;
  for (const auto& [space_name, s] : spaces_) {
    if (name_space && space_name != *name_space) continue;
    for (uint32_t id : named(s, name)) out.push_back(make(id, s));
  }
  return out;
}

std::vector<Rc<BNSymbol>> SymbolTable::all(const Name* name_space) const {
  std::vector<Rc<BNSymbol>> out;
  out.reserve(size());
  for_each([&](const Definition& d) { out.push_back(make(d)); }, name_space);
  return out;
}

}  // namespace bncore
