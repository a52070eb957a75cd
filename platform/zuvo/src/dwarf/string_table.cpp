#include "dwarf/string_table.hpp"

#include <functional>

namespace ZUVO::dwarf::detail {
namespace {

uint32_t hash_of(std::string_view text) {
  const size_t h = std::hash<std::string_view>{}(text);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

uint32_t StringTable::intern(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const uint32_t hash = hash_of(text);
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  for (; slots_[i].offset != kEmpty; i = (i + 1) & mask)
    if (slots_[i].hash == hash && at(slots_[i].offset) == text) return slots_[i].offset;

  const auto offset = static_cast<uint32_t>(data_.size());
  data_.append(text);
  data_.push_back('\0');
  slots_[i] = Slot{offset, hash};
  ++count_;
  return offset;
}

void StringTable::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.offset == kEmpty) continue;
    size_t i = slot.hash & mask;
    while (slots_[i].offset != kEmpty) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace ZUVO::dwarf::detail
