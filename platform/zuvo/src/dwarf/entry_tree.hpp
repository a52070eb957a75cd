#pragma once
// The entry tree of one compilation unit: a flat array of entries linked to their parent,
// children and next sibling, with the few values each kind of entry carries stored in place.
// Entries are never removed, so an index stays valid for the life of the unit.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dwarf/arch_info.hpp"
#include "dwarf/constants.hpp"
#include "dwarf/string_table.hpp"

namespace ZUVO::dwarf::detail {

inline constexpr uint32_t kNone = UINT32_MAX;      // no entry, no string
inline constexpr uint32_t kVoid = UINT32_MAX - 1;  // the void type: referenced by leaving out DW_AT_type

struct AddressRange {
  uint64_t start = 0;
  uint64_t end = 0;
};

enum DieFlag : uint16_t {
  kHasSize = 1 << 0,
  kExternal = 1 << 1,
  kHasLowHigh = 1 << 2,  // a, b: [low, high)
  kHasEntry = 1 << 3,    // the entry's extras hold its entry address
  kHasAddress = 1 << 4,  // a: address of a variable
  kHasFrameOffset = 1 << 5,  // a: signed offset from the entry stack pointer, two's complement
  kHasRegister = 1 << 6,     // a: DWARF register number
  kBitField = 1 << 7,        // a: bit offset, b: bit size
  kVariadic = 1 << 8,        // a function or function type taking further arguments after its parameters
};

struct Die {
  uint16_t tag = 0;
  uint16_t flags = 0;
  uint32_t name = kNone;  // offset in the unit's string table
  uint32_t type = kNone;  // the referenced type entry, kVoid, or kNone
  uint32_t parent = kNone;
  uint32_t first_child = kNone;
  uint32_t last_child = kNone;
  uint32_t next_sibling = kNone;
  uint32_t extra = kNone;  // index of the entry's DieExtra, for the few entries that have one
  uint64_t a = 0, b = 0;   // per kind; see DieFlag and the factories
};

// A unit holds one per entry: kept small.
static_assert(sizeof(Die) <= 48);

// What only a few entries carry, kept apart so that every entry stays small.
struct DieExtra {
  uint32_t description = kNone;  // index into Unit::descriptions
  uint32_t ranges = kNone;       // index into Unit::range_lists
  uint64_t entry = 0;            // entry address, with kHasEntry
};

// The entries of a unit in blocks of a fixed size: adding one never moves or copies the others,
// and memory grows by a block at a time instead of by doubling one array.
class DieStore {
public:
  uint32_t size() const { return size_; }
  Die& operator[](uint32_t index) { return blocks_[index >> kBlockBits][index & kBlockMask]; }
  const Die& operator[](uint32_t index) const { return blocks_[index >> kBlockBits][index & kBlockMask]; }

  // The index of the new entry.
  uint32_t push_back(const Die& die) {
    if ((size_ & kBlockMask) == 0) blocks_.push_back(std::make_unique<Die[]>(kBlockSize));
    blocks_.back()[size_ & kBlockMask] = die;
    return size_++;
  }

private:
  // Blocks under 64 KiB: small enough for the allocator to serve from memory the process already
  // has.
  static constexpr uint32_t kBlockBits = 10;
  static constexpr uint32_t kBlockSize = 1u << kBlockBits;
  static constexpr uint32_t kBlockMask = kBlockSize - 1;
  std::vector<std::unique_ptr<Die[]>> blocks_;
  uint32_t size_ = 0;
};

class Unit {
public:
  explicit Unit(const ArchInfo& arch);
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  const ArchInfo& arch() const { return arch_; }
  static constexpr uint32_t root() { return 0; }

  // Adds an entry with `tag` under `parent`, named when `name` is not empty.
  uint32_t add(uint32_t parent, uint16_t tag, std::string_view name = {});

  Die& die(uint32_t index) { return dies_[index]; }
  const Die& die(uint32_t index) const { return dies_[index]; }
  size_t size() const { return dies_.size(); }

  void set_producer(std::string_view text) { producer_ = strings_.intern(text); }
  std::optional<uint32_t> producer() const { return producer_; }

  void add_description(uint32_t index, std::string_view text);
  const std::vector<std::string>& descriptions() const { return descriptions_; }

  void set_ranges(uint32_t index, std::vector<AddressRange> ranges);
  // Forgets the ranges set by set_ranges (a single range replaces them).
  void clear_ranges(uint32_t index);
  void set_entry(uint32_t index, uint64_t address);

  // The extras of `die`, or null when it has none.
  const DieExtra* extra(const Die& die) const { return die.extra == kNone ? nullptr : &extras_[die.extra]; }

  // A lexical block [start, end) under a function or block: kNone when the range is empty, lies
  // outside the parent's ranges or overlaps a block already there, any of which readers reject.
  uint32_t add_block(uint32_t parent, uint64_t start, uint64_t end);

  // The ranges of a function or block, in the order given; empty when it has none.
  std::vector<AddressRange> code_ranges(uint32_t index) const;
  // True when [start, end) is not empty and lies inside one of the ranges of `index`.
  bool covers(uint32_t index, uint64_t start, uint64_t end) const;

  const StringTable& strings() const { return strings_; }

private:
  DieExtra& extra_of(uint32_t index);

  ArchInfo arch_;
  DieStore dies_;
  StringTable strings_;
  std::optional<uint32_t> producer_;
  std::vector<std::string> descriptions_;
  std::vector<std::vector<AddressRange>> range_lists_;
  std::vector<DieExtra> extras_;
  std::unordered_map<uint32_t, std::map<uint64_t, uint64_t>> block_spans_;  // parent -> start -> end
};

}  // namespace ZUVO::dwarf::detail
