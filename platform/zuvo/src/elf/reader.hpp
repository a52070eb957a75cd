#pragma once
// Bounds-checked reads of ELF structures from the file's bytes, in the file's byte order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "common/leb128.hpp"

namespace ZUVO::ELF::detail {

class Reader {
public:
  Reader(std::span<const uint8_t> data, bool big_endian, bool is_64)
      : data_(data), big_endian_(big_endian), is_64_(is_64) {}

  uint64_t size() const { return data_.size(); }
  bool is_64() const { return is_64_; }
  bool big_endian() const { return big_endian_; }
  unsigned word_size() const { return is_64_ ? 8 : 4; }

  bool fits(uint64_t offset, uint64_t size) const {
    return offset <= data_.size() && size <= data_.size() - offset;
  }

  template <typename T>
  std::optional<T> get(uint64_t offset) const {
    if (!fits(offset, sizeof(T))) return std::nullopt;
    const uint8_t* p = data_.data() + offset;
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
      const size_t shift = big_endian_ ? (sizeof(T) - 1 - i) * 8 : i * 8;
      value |= uint64_t(p[i]) << shift;
    }
    return static_cast<T>(value);
  }
  std::optional<uint8_t> u8(uint64_t offset) const { return get<uint8_t>(offset); }
  std::optional<uint16_t> u16(uint64_t offset) const { return get<uint16_t>(offset); }
  std::optional<uint32_t> u32(uint64_t offset) const { return get<uint32_t>(offset); }
  std::optional<uint64_t> u64(uint64_t offset) const { return get<uint64_t>(offset); }
  // A class-sized word (4 or 8 bytes).
  std::optional<uint64_t> word(uint64_t offset) const {
    if (is_64_) return u64(offset);
    auto v = u32(offset);
    if (!v) return std::nullopt;
    return uint64_t{*v};
  }
  // A class-sized signed word, sign-extended.
  std::optional<int64_t> sword(uint64_t offset) const {
    if (is_64_) {
      auto v = u64(offset);
      if (!v) return std::nullopt;
      return static_cast<int64_t>(*v);
    }
    auto v = u32(offset);
    if (!v) return std::nullopt;
    return int64_t{static_cast<int32_t>(*v)};
  }

  // [offset, offset + size) cut at the end of the data; empty when offset is past it.
  std::span<const uint8_t> slice(uint64_t offset, uint64_t size) const {
    if (offset >= data_.size()) return {};
    const uint64_t avail = data_.size() - offset;
    return data_.subspan(static_cast<size_t>(offset), static_cast<size_t>(size < avail ? size : avail));
  }

  // How many of `count` entries of `entry_size` (non-zero) bytes from `offset` the data holds
  // whole: a table's count field never reaches past the bytes there are.
  uint64_t entries_present(uint64_t offset, uint64_t count, uint64_t entry_size) const {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const uint64_t wanted = count > kMax / entry_size ? kMax : count * entry_size;
    return std::min<uint64_t>(count, slice(offset, wanted).size() / entry_size);
  }

  // The NUL-terminated string at `index` of the string table [table, table + table_size),
  // cut at the table's end and at `max` bytes.
  std::string string_at(uint64_t table, uint64_t table_size, uint64_t index,
                        size_t max = 4096) const {
    if (index >= table_size) return {};
    auto bytes = slice(table + index, table_size - index);
    if (table + index < table) return {};  // overflow
    size_t n = 0;
    while (n < bytes.size() && n < max && bytes[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(bytes.data()), n);
  }

private:
  std::span<const uint8_t> data_;
  bool big_endian_ = false;
  bool is_64_ = false;
};

// A cursor over a byte range for LEB128 fields; reads never leave the range.
class LebCursor {
public:
  explicit LebCursor(std::span<const uint8_t> data) : data_(data) {}
  bool at_end() const { return pos_ >= data_.size(); }
  size_t pos() const { return pos_; }

  std::optional<uint64_t> sleb() {
    auto leb = ZUVO::detail::decode_leb128(
        [&](size_t i) -> std::optional<uint8_t> {
          if (pos_ + i >= data_.size()) return std::nullopt;
          return data_[pos_ + i];
        },
        true);
    if (leb.status != ZUVO::detail::Leb128::STATUS::OK) return std::nullopt;
    pos_ += leb.size;
    return leb.value;
  }

private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace ZUVO::ELF::detail
