#pragma once
// Relocations a loader applied to a view, kept so that others can tell which slots the host has
// already relocated.
#include <cstdint>
#include <map>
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
  using Map = std::multimap<uint64_t, RelocationRecord>;

public:
  // Steps through the records in address order.
  class Iterator {
  public:
    explicit Iterator(Map::const_iterator it) : it_(it) {}
    const RelocationRecord& operator*() const { return it_->second; }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const Iterator&) const = default;

  private:
    Map::const_iterator it_;
  };
  struct Records {
    Iterator first, last;
    size_t count;
    Iterator begin() const { return first; }
    Iterator end() const { return last; }
    size_t size() const { return count; }
  };

  void add(RelocationRecord record);
  // The relocations whose slot starts at `address`, in the order they were added.
  std::vector<RelocationRecord> at(uint64_t address) const;
  // Every relocation by address, without a copy (a view may carry hundreds of thousands); valid
  // until the table changes.
  Records all() const { return {Iterator(records_.begin()), Iterator(records_.end()), records_.size()}; }
  size_t size() const { return records_.size(); }

private:
  Map records_;
};

}  // namespace bncore
