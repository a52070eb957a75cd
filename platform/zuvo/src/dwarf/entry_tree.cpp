/*
 * Keeps one unit's entry tree. add appends to the block store and links the new entry as its
 * parent's last child, so children keep their insertion order. Rarely used data (descriptions,
 * range lists, entry address) lives in a DieExtra, which extra_of creates the first time it is
 * needed. add_block accepts a new block only when its parent's ranges hold it and a per-parent
 * sorted map of earlier blocks shows no overlap.
 */
#include "dwarf/entry_tree.hpp"

#include <iterator>
#include <utility>

namespace ZUVO::dwarf::detail {

Unit::Unit(const ArchInfo& arch) : arch_(arch) {
  Die root;
  root.tag = DW_TAG_compile_unit;
  dies_.push_back(root);
}

uint32_t Unit::add(uint32_t parent, uint16_t tag, std::string_view name) {
  Die die;
  die.tag = tag;
  die.parent = parent;
  // An empty name leaves name at kNone, so no string is interned for it.
  if (!name.empty()) die.name = strings_.intern(name);
  const uint32_t index = dies_.push_back(die);
  Die& up = dies_[parent];
  // The first child sets both first_child and last_child. Later ones are chained from the previous
  // last child, so adding is constant time whatever the number of siblings.
  if (up.last_child == kNone)
    up.first_child = index;
  else
    dies_[up.last_child].next_sibling = index;
  up.last_child = index;
  return index;
}

DieExtra& Unit::extra_of(uint32_t index) {
  Die& die = dies_[index];
  // Extras are allocated lazily, and one index stays attached for the life of the entry.
  if (die.extra == kNone) {
    die.extra = static_cast<uint32_t>(extras_.size());
    extras_.emplace_back();
  }
  return extras_[die.extra];
}

void Unit::add_description(uint32_t index, std::string_view text) {
  DieExtra& extra = extra_of(index);
  // The first description gets a slot; later ones for the same entry are joined onto it.
  if (extra.description == kNone) {
    extra.description = static_cast<uint32_t>(descriptions_.size());
    descriptions_.emplace_back(text);
    return;
  }
  // One attribute per entry: further descriptions follow on lines of their own.
  std::string& joined = descriptions_[extra.description];
  joined.push_back('\n');
  joined.append(text);
}

void Unit::set_ranges(uint32_t index, std::vector<AddressRange> ranges) {
  DieExtra& extra = extra_of(index);
  if (extra.ranges == kNone) {
    extra.ranges = static_cast<uint32_t>(range_lists_.size());
    range_lists_.push_back(std::move(ranges));
  } else {
    range_lists_[extra.ranges] = std::move(ranges);
  }
}

// Only unlinks the list: its slot in range_lists_ stays, and a later set_ranges appends a fresh
// one.
void Unit::clear_ranges(uint32_t index) {
  const Die& die = dies_[index];
  if (die.extra != kNone) extras_[die.extra].ranges = kNone;
}

void Unit::set_entry(uint32_t index, uint64_t address) {
  extra_of(index).entry = address;
  dies_[index].flags |= kHasEntry;
}

uint32_t Unit::add_block(uint32_t parent, uint64_t start, uint64_t end) {
  if (!covers(parent, start, end)) return kNone;
  std::map<uint64_t, uint64_t>& spans = block_spans_[parent];
  // lower_bound finds the first block starting at or after start. Touching blocks pass: after
  // [0x10,0x20), a block [0x20,0x30) is accepted because 0x20 > 0x20 is false.
  auto next = spans.lower_bound(start);
  if (next != spans.end() && next->first < end) return kNone;
  // Example: with [0x10,0x20) already there, [0x18,0x30) is refused because the previous end 0x20
  // exceeds 0x18.
  if (next != spans.begin() && std::prev(next)->second > start) return kNone;
  spans.emplace_hint(next, start, end);
  const uint32_t block = add(parent, DW_TAG_lexical_block);
  Die& die = dies_[block];
  die.flags |= kHasLowHigh;
  die.a = start;
  die.b = end;
  return block;
}

std::vector<AddressRange> Unit::code_ranges(uint32_t index) const {
  const Die& die = dies_[index];
  // A range list takes precedence over a low/high pair when both are present.
  if (const DieExtra* more = extra(die); more && more->ranges != kNone) return range_lists_[more->ranges];
  if (die.flags & kHasLowHigh) return {AddressRange{die.a, die.b}};
  return {};
}

bool Unit::covers(uint32_t index, uint64_t start, uint64_t end) const {
  // An empty or inverted span is never covered, so add_block refuses it.
  if (start >= end) return false;
  for (const AddressRange& range : code_ranges(index))
    if (range.start <= start && end <= range.end) return true;
  return false;
}

}  // namespace ZUVO::dwarf::detail
