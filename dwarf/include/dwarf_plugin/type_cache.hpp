#pragma once
// The editor types of one export by type text. The texts sit one after the other in one buffer
// and an open-addressing table of (hash, entry) pairs finds them: a lookup reads one slot and,
// only when the hashes match, one text; no node or key is allocated per type.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zuvo/dwarf/editor.hpp"

namespace dwarf_plugin {

class TypeCache {
public:
  using EditorType = ZUVO::dwarf::editor::Type;

  // The type kept under `text`, or null.
  EditorType* find(std::string_view text) const;
  // Keeps `type` under `text` unless a type is kept there already; returns the one kept.
  EditorType& insert(std::string_view text, std::unique_ptr<EditorType> type);

private:
  struct Entry {
    size_t text_at;
    size_t text_size;
    std::unique_ptr<EditorType> type;
  };
  struct Slot {
    uint32_t hash = 0;
    uint32_t entry = kEmpty;
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;

  // The slot holding `text`, or the empty slot where it would go.
  size_t slot_of(std::string_view text, uint32_t hash) const;
  std::string_view text_of(const Entry& entry) const { return std::string_view(texts_).substr(entry.text_at, entry.text_size); }
  void grow();

  std::string texts_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // a power of two in size, at most half full
};

}  // namespace dwarf_plugin
