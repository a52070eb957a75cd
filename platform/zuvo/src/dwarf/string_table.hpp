#pragma once
// The strings of a unit, laid out as the bytes of a .debug_str section: every distinct string once,
// NUL-terminated, found again by a hash lookup on its text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZUVO::dwarf::detail {

class StringTable {
public:
  StringTable() = default;
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // The offset of `text` in the section, adding it when new. A DWARF string ends at its first
  // NUL, so text past an embedded NUL is dropped.
  uint32_t intern(std::string_view text);

  const std::string& data() const { return data_; }

private:
  // An open-addressing table of offsets into `data_`, each with its string's hash, so that
  // neither a lookup nor growing the table reads any string but the one compared.
  struct Slot {
    uint32_t offset = kEmpty;
    uint32_t hash = 0;
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;

  std::string_view at(uint32_t offset) const { return std::string_view(data_.data() + offset); }
  void grow();

  std::string data_;
  std::vector<Slot> slots_;  // a power of two in size, at most half full
  size_t count_ = 0;
};

}  // namespace ZUVO::dwarf::detail
