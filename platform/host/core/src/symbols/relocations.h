#pragma once
// Relocations a loader applied to a view, kept so that others can tell which slots the host has
// already relocated.
#include <cstdint>
#include <map>
#include <ranges>
#include <string>
#include <vector>

namespace bncore {

struct RelocationRecord {
  uint64_t address = 0;  // view address of the slot
  uint64_t size = 0;     // bytes written
  uint32_t type = 0;     // the file format's relocation type
  std::string symbol_name;  // empty for relocations without a symbol
  uint64_t target = 0;      // the value written
  int64_t addend = 0;
};

class RelocationTable {
public:
  void add(RelocationRecord record);
  // The relocations whose slot starts at `address`, in the order they were added.
  std::vector<RelocationRecord> at(uint64_t address) const;
  // Every relocation by address, without a copy: a view may carry hundreds of thousands.
  auto all() const { return std::views::values(records_); }
  size_t size() const { return records_.size(); }

private:
  std::multimap<uint64_t, RelocationRecord> records_;
};

}  // namespace bncore
