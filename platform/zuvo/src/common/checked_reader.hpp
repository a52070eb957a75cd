#pragma once
// Bounds-checked reads of fixed-width values at explicit offsets of a stream, in a byte order
// chosen by the reader (independent of the stream's own position and swap flag).
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "zuvo/stream.hpp"

namespace ZUVO::detail {

class CheckedReader {
public:
  explicit CheckedReader(const BinaryStream& stream, bool big_endian = false)
      : stream_(stream), big_endian_(big_endian) {}

  // The same data read in another byte order.
  CheckedReader(const CheckedReader& other, bool big_endian)
      : stream_(other.stream_), big_endian_(big_endian) {}

  uint64_t size() const { return stream_.size(); }
  bool big_endian() const { return big_endian_; }
  bool contains(uint64_t offset, uint64_t length) const { return in_bounds(offset, length, size()); }

  template <typename T>
  std::optional<T> get(uint64_t offset) const {
    static_assert(std::is_integral_v<T>);
    T value{};
    if (!contains(offset, sizeof(T))) return std::nullopt;
    if (!stream_.peek_in(&value, offset, sizeof(T))) return std::nullopt;
    const bool host_big = std::endian::native == std::endian::big;
    if (sizeof(T) > 1 && host_big != big_endian_) value = BinaryStream::byteswap_value(value);
    return value;
  }

  // Reads `value` and reports success; keeps `value` unchanged on failure.
  template <typename T>
  bool read(uint64_t offset, T& value) const {
    auto v = get<T>(offset);
    if (!v) return false;
    value = *v;
    return true;
  }

  // `length` bytes at `offset`, or nothing when they are not all there.
  std::optional<std::vector<uint8_t>> bytes(uint64_t offset, uint64_t length) const {
    if (!contains(offset, length)) return std::nullopt;
    std::vector<uint8_t> out(static_cast<size_t>(length));
    if (length && !stream_.peek_in(out.data(), offset, length)) return std::nullopt;
    return out;
  }

  // A NUL-terminated string of at most `max` bytes; stops at the end of the data.
  std::string cstring(uint64_t offset, size_t max = 4096) const {
    std::string out;
    if (offset >= size()) return out;
    const uint64_t avail = size() - offset;
    const size_t want = static_cast<size_t>(avail < max ? avail : max);
    char chunk[256];
    size_t done = 0;
    while (done < want) {
      size_t n = want - done < sizeof(chunk) ? want - done : sizeof(chunk);
      if (!stream_.peek_in(chunk, offset + done, n)) break;
      for (size_t i = 0; i < n; ++i) {
        if (chunk[i] == '\0') return out;
        out.push_back(chunk[i]);
      }
      done += n;
    }
    return out;
  }

  // A fixed-size field padded with NULs (names of sections and segments).
  std::string fixed_string(uint64_t offset, size_t length) const {
    auto raw = bytes(offset, length);
    if (!raw) return {};
    std::string out;
    for (uint8_t c : *raw) {
      if (c == 0) break;
      out.push_back(static_cast<char>(c));
    }
    return out;
  }

private:
  const BinaryStream& stream_;
  bool big_endian_;
};

}  // namespace ZUVO::detail
