#include "dwarf_plugin/type_cache.hpp"

#include <functional>
#include <utility>

namespace dwarf_plugin {

namespace {

uint32_t hash_of(std::string_view text) {
  const size_t h = std::hash<std::string_view>{}(text);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

size_t TypeCache::slot_of(std::string_view text, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].entry != kEmpty) {
    if (slots_[i].hash == hash && text_of(entries_[slots_[i].entry]) == text) return i;
    i = (i + 1) & mask;
  }
  return i;
}

TypeCache::EditorType* TypeCache::find(std::string_view text) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[slot_of(text, hash_of(text))];
  return slot.entry == kEmpty ? nullptr : entries_[slot.entry].type.get();
}

TypeCache::EditorType& TypeCache::insert(std::string_view text, std::unique_ptr<EditorType> type) {
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  const uint32_t hash = hash_of(text);
  Slot& slot = slots_[slot_of(text, hash)];
  if (slot.entry != kEmpty) return *entries_[slot.entry].type;
  slot = Slot{hash, static_cast<uint32_t>(entries_.size())};
  entries_.push_back(Entry{texts_.size(), text.size(), std::move(type)});
  texts_.append(text);
  return *entries_.back().type;
}

void TypeCache::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 256 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.entry == kEmpty) continue;
    size_t i = slot.hash & mask;
    while (slots_[i].entry != kEmpty) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace dwarf_plugin
