#pragma once
// LEB128 decoding shared by the streams and the parsers that walk LEB128 tables in memory.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ZUVO::detail {

constexpr size_t kMaxLebBytes = 10;  // a 64-bit value never needs more

struct Leb128 {
  enum class STATUS { OK, TRUNCATED, TOO_LONG };
  STATUS status = STATUS::OK;
  uint64_t value = 0;  // a signed encoding is sign-extended and handed out as its two's complement
  size_t size = 0;     // bytes the encoding took (valid when OK)
};

// Decodes one encoding whose i-th byte `byte_at(i)` gives, or nothing where the bytes end.
template <class ByteAt>
Leb128 decode_leb128(ByteAt&& byte_at, bool is_signed) {
  uint64_t value = 0;
  unsigned shift = 0;
  for (size_t i = 0; i < kMaxLebBytes; ++i) {
    const std::optional<uint8_t> byte = byte_at(i);
    if (!byte) return {Leb128::STATUS::TRUNCATED, 0, 0};
    if (shift < 64) value |= uint64_t(*byte & 0x7f) << shift;
    shift += 7;
    if ((*byte & 0x80) == 0) {
      if (is_signed && shift < 64 && (*byte & 0x40)) value |= ~uint64_t{0} << shift;
      return {Leb128::STATUS::OK, value, i + 1};
    }
  }
  return {Leb128::STATUS::TOO_LONG, 0, 0};
}

}  // namespace ZUVO::detail
