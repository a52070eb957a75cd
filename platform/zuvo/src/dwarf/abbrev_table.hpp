#pragma once
// The abbreviation table shared by the units of a file: one declaration per distinct shape of
// entry (tag, children, attributes and their forms), found again by a hash lookup on the shape.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dwarf/byte_buffer.hpp"

namespace ZUVO::dwarf::detail {

// The shape of one entry, built attribute by attribute into a reused buffer.
class AbbrevShape {
public:
  void start(uint16_t tag, bool has_children) {
    key_.clear();
    append_uleb(tag);
    key_.push_back(static_cast<char>(has_children ? 1 : 0));
  }
  void add(uint16_t attribute, uint16_t form) {
    append_uleb(attribute);
    append_uleb(form);
  }
  std::string_view key() const { return key_; }

private:
  void append_uleb(uint64_t v) {
    do {
      uint8_t byte = v & 0x7f;
      v >>= 7;
      if (v != 0) byte |= 0x80;
      key_.push_back(static_cast<char>(byte));
    } while (v != 0);
  }
  std::string key_;
};

class AbbrevTable {
public:
  // The code of `shape`, declaring it when new.
  uint32_t code(const AbbrevShape& shape);
  // The .debug_abbrev section: every declaration, then the end of the table.
  std::vector<uint8_t> section() const;

private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> codes_;
  ByteBuffer declarations_;
};

}  // namespace ZUVO::dwarf::detail
