#pragma once
// The strings of a unit, laid out as the bytes of a .debug_str section: every distinct string once,
// NUL-terminated, found again by a hash lookup on its text.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ZUVO::dwarf::detail {

class StringTable {
public:
  StringTable() : index_(0, Hash{&data_}, Equal{&data_}) {}
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // The offset of `text` in the section, adding it when new. A DWARF string ends at its first
  // NUL, so text past an embedded NUL is dropped.
  uint32_t intern(std::string_view text);

  const std::string& data() const { return data_; }

private:
  // The set holds offsets; hashing and comparing look at the string stored there, so a lookup
  // by text allocates nothing.
  struct Hash {
    using is_transparent = void;
    const std::string* data;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    size_t operator()(uint32_t offset) const { return (*this)(at(*data, offset)); }
  };
  struct Equal {
    using is_transparent = void;
    const std::string* data;
    bool operator()(uint32_t a, uint32_t b) const { return a == b; }
    bool operator()(std::string_view a, uint32_t b) const { return a == at(*data, b); }
    bool operator()(uint32_t a, std::string_view b) const { return at(*data, a) == b; }
  };
  static std::string_view at(const std::string& data, uint32_t offset) {
    return std::string_view(data.data() + offset);
  }

  std::string data_;
  std::unordered_set<uint32_t, Hash, Equal> index_;
};

}  // namespace ZUVO::dwarf::detail
