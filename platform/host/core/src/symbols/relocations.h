#pragma once
// Relocations a loader or an analysis applied to a view, kept so that others can tell which slots
// have already been relocated.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "symbols/ordered_chunks.h"

namespace bncore {

struct RelocationRecord {
  uint64_t address = 0;  // view address of the slot
  uint64_t size = 0;     // bytes written
  uint32_t type = 0;     // the file format's relocation type
  std::string symbol_name;  // empty for relocations without a symbol
  uint64_t target = 0;      // the value written
  int64_t addend = 0;
};

// A view can carry hundreds of thousands of relocations, nearly all without a symbol or sharing a
// few: each is five words stored flat in address order, its symbol name a number into the table's
// list of names.
class RelocationTable {
public:
  // A stored relocation as for_each shows it; its symbol name lives as long as the table.
  struct Entry {
    uint64_t address;
    uint64_t size;
    uint32_t type;
    std::string_view symbol_name;
    uint64_t target;
    int64_t addend;
  };

  RelocationTable();
  RelocationTable(const RelocationTable&) = delete;
  RelocationTable& operator=(const RelocationTable&) = delete;

  // After those already at its address.
  void add(const RelocationRecord& record);
  // Calls `visit(entry)` for the relocations whose slot starts at `address`, in the order they
  // were added; returns how many there were.
  template <typename Visit>
  size_t for_each_at(uint64_t address, Visit&& visit) const {
    size_t n = 0;
    for (auto c = slots_.partition_point([&](const Slot& s) { return s.address < address; });
         !slots_.at_end(c) && slots_[c].address == address; c = slots_.next(c), ++n)
      visit(entry(slots_[c]));
    return n;
  }
  // Calls `visit(entry)` for every relocation by address, in the order of at() at each address.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    slots_.for_each([&](const Slot& s) { visit(entry(s)); });
  }
  size_t size() const { return slots_.size(); }

private:
  struct Slot {
    uint64_t address;
    uint64_t size;
    uint64_t target;
    int64_t addend;
    uint32_t type;
    uint32_t symbol;  // into names_; 0 for none
  };
  Entry entry(const Slot& s) const { return {s.address, s.size, s.type, *names_[s.symbol], s.target, s.addend}; }
  uint32_t symbol_id(const std::string& name);

  OrderedChunks<Slot> slots_;
  std::unordered_map<std::string, uint32_t> ids_;  // by name; its nodes hold the names
  std::vector<const std::string*> names_;          // by id; names_[0] is the empty name
};

}  // namespace bncore
