#pragma once
// The data variables of one view.
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "base/object.h"
#include "symbols/ordered_chunks.h"
#include "types/type.h"

namespace bncore {

struct DataVariable {
  uint64_t address = 0;
  Rc<BNType> type;
  uint8_t confidence = 0;
  bool user = false;
};

class DataVariables {
public:
  DataVariables() = default;
  DataVariables(const DataVariables&) = delete;
  DataVariables& operator=(const DataVariables&) = delete;
  ~DataVariables();

  // An auto definition at a blacklisted address is refused (returns false).
  bool define(uint64_t address, Rc<BNType> type, uint8_t confidence, bool user);
  bool undefine(uint64_t address, bool user, bool blacklist);
  // The user variable at `address`, else the auto one.
  std::optional<DataVariable> at(uint64_t address) const;
  std::vector<DataVariable> all() const;
  // Calls `visit(address, slot_type, confidence, user)` for every definition, an auto one hidden
  // by a user one included (for saving the view whole), without copying them.
  template <typename Visit>
  void for_each_definition(Visit&& visit) const {
    auto_.for_each([&](const Slot& s) { visit(s.address, s.type, s.confidence, false); });
    user_.for_each([&](const Slot& s) { visit(s.address, s.type, s.confidence, true); });
  }
  // Addresses where auto definitions are refused.
  const std::set<uint64_t>& blocked() const { return blacklist_; }

private:
  // One definition, three plain words, stored flat in address order: a view's data variables can
  // number several per relocation of the file. The slot's reference to its type belongs to the
  // store: taken when it is defined, dropped when it is replaced or removed.
  struct Slot {
    uint64_t address = 0;
    BNType* type = nullptr;
    uint8_t confidence = 0;
  };
  using Store = OrderedChunks<Slot>;
  static Store::Cursor find(const Store& store, uint64_t address);
  static const Slot* slot_at(const Store& store, uint64_t address);

  Store auto_;
  Store user_;
  std::set<uint64_t> blacklist_;
};

}  // namespace bncore
