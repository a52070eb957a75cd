#pragma once
// What this subsystem keeps per view: the view's types by id, each with its name and whether the
// analysis (auto) or the user defined it. A name belongs to one id at a time.
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/names.h"
#include "base/object.h"
#include "types/type.h"

namespace bncore {

struct ViewTypeEntry {
  Rc<BNType> type;  // carries the entry's name as its registered name
  bool is_auto = true;

  const Name& name() const { return type->registered_name; }
};

struct ViewTypes {
public:
  using ById = std::map<std::string, ViewTypeEntry>;

  // The name index points into the entries: a copy would point into the original.
  ViewTypes() = default;
  ViewTypes(const ViewTypes&) = delete;
  ViewTypes& operator=(const ViewTypes&) = delete;

  // Stores a copy of `type` registered under `name` with `id`, replacing what the id held before
  // and removing any other type that held the name. Returns the registered name.
  Name define(const std::string& id, const Name& name, const Rc<BNType>& type, bool is_auto);
  void undefine(const std::string& id);
  void clear();
  const ViewTypeEntry* find_id(const std::string& id) const;
  const ViewTypeEntry* find_name(const Name& name) const;
  // The type a reference names: by its id, else by its name.
  const ViewTypeEntry* find_ref(const BNNamedTypeReference& ref) const;
  std::optional<std::string> id_of(const Name& name) const;

  // Every type, in the order of their ids.
  const ById& by_id() const { return by_id_; }
  // Calls `visit(id, entry)` for every type in the order of their names.
  template <typename Visit>
  void for_each_by_name(Visit&& visit) const {
    for (ById::const_iterator held : name_order()) visit(held->first, held->second);
  }
  size_t size() const { return by_id_.size(); }

private:
  // The names are the registered names the entries' types carry: an entry leaves this index
  // before its type is replaced or released.
  struct NameHash {
    size_t operator()(const Name* name) const;
  };
  struct SameName {
    bool operator()(const Name* a, const Name* b) const { return *a == *b; }
  };

  // The entries in the order of their names, sorted again after a change when it is next asked for.
  const std::vector<ById::const_iterator>& name_order() const;

  ById by_id_;
  std::unordered_map<const Name*, ById::iterator, NameHash, SameName> by_name_;
  mutable std::vector<ById::const_iterator> name_order_;
  mutable bool name_order_current_ = false;
};

// The id of a type named `name` by `source` (a name-based UUID over the two texts).
std::string generate_type_id(const std::string& source, const Name& name);

}  // namespace bncore
