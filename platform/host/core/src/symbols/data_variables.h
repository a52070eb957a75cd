#pragma once
// The data variables of one view.
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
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
    for (const Store* store : {&auto_, &user_}) {
      const bool user = store == &user_;
      store->slots.for_each(
          [&](const Slot& s) { visit(s.address, s.type(), store->confidence(s), user); });
    }
  }
  // Addresses where auto definitions are refused.
  const std::set<uint64_t>& blocked() const { return blacklist_; }

private:
  // One definition in two words, stored flat in address order: a view's data variables can number
  // several per relocation of the file. The type's low bit (types are word-aligned) says that the
  // confidence is the full 255, as nearly every variable's is; another one is kept aside by
  // address. The slot's reference to its type belongs to the store: taken when it is defined,
  // dropped when it is replaced or removed.
  class Slot {
  public:
    Slot(uint64_t at, BNType* type, bool full_confidence)
        : address(at), type_(reinterpret_cast<uintptr_t>(type) | (full_confidence ? kFull : 0)) {}
    BNType* type() const { return reinterpret_cast<BNType*>(type_ & ~kFull); }
    bool full_confidence() const { return (type_ & kFull) != 0; }

    uint64_t address;

  private:
    static constexpr uintptr_t kFull = 1;
    uintptr_t type_;
  };
  struct Store {
    OrderedChunks<Slot> slots;
    std::unordered_map<uint64_t, uint8_t> partial;  // confidences below 255, by address

    uint8_t confidence(const Slot& s) const { return s.full_confidence() ? 255 : partial.at(s.address); }
    OrderedChunks<Slot>::Cursor find(uint64_t address) const;
    const Slot* at(uint64_t address) const;
    void put(uint64_t address, Rc<BNType> type, uint8_t confidence);
    bool remove(uint64_t address);
    ~Store();
  };
  DataVariable variable(const Store& store, const Slot& s) const;

  Store auto_;
  Store user_;
  std::set<uint64_t> blacklist_;
};

}  // namespace bncore
