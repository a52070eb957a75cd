#pragma once
// What this subsystem keeps per view: the view's types by id, each with its name and whether the
// analysis (auto) or the user defined it. A name belongs to one id at a time.
#include <map>
#include <optional>
#include <string>

#include "base/names.h"
#include "base/object.h"
#include "types/type.h"

namespace bncore {

struct ViewTypeEntry {
  Name name;
  Rc<BNType> type;  // carries `name` as its registered name
  bool is_auto = true;
};

struct ViewTypes {
  std::map<std::string, ViewTypeEntry> by_id;  // id -> entry
  std::map<Name, std::string> id_by_name;      // name -> id, ordered by name

  // Stores a copy of `type` registered under `name` with `id`, replacing what the id held before
  // and removing any other type that held the name. Returns the registered name.
  Name define(const std::string& id, const Name& name, const Rc<BNType>& type, bool is_auto);
  void undefine(const std::string& id);
  const ViewTypeEntry* find_id(const std::string& id) const;
  const ViewTypeEntry* find_name(const Name& name) const;
  // The type a reference names: by its id, else by its name.
  const ViewTypeEntry* find_ref(const BNNamedTypeReference& ref) const;
  std::optional<std::string> id_of(const Name& name) const;
};

// The id of a type named `name` by `source` (a name-based UUID over the two texts).
std::string generate_type_id(const std::string& source, const Name& name);

}  // namespace bncore
