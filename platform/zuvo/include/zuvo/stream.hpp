#pragma once
// Byte streams the parsers read through. A stream has a position and a byte-swap flag; every
// read is bounds-checked against size() and reported through result<>.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zuvo/result.hpp"

namespace ZUVO {

class Binary;

class BinaryStream {
public:
  BinaryStream() = default;
  BinaryStream(const BinaryStream&) = default;
  BinaryStream& operator=(const BinaryStream&) = default;
  BinaryStream(BinaryStream&&) = default;
  BinaryStream& operator=(BinaryStream&&) = default;

  // Virtual operations, in this order (subclasses outside the library rely on it).
  virtual ~BinaryStream() = default;
  virtual uint64_t size() const = 0;
  virtual ok_error_t peek_data(std::vector<uint8_t>& out, uint64_t offset, uint64_t size,
                               uint64_t va = 0);
  virtual ok_error_t read_data(std::vector<uint8_t>& out, uint64_t size);
  virtual const uint8_t* p() const { return nullptr; }
  virtual uint8_t* start() { return const_cast<uint8_t*>(std::as_const(*this).start()); }
  virtual uint8_t* p() { return const_cast<uint8_t*>(std::as_const(*this).p()); }
  virtual uint8_t* end() { return const_cast<uint8_t*>(std::as_const(*this).end()); }
  virtual const uint8_t* start() const { return nullptr; }
  virtual const uint8_t* end() const { return nullptr; }
  // Direct access to `size` bytes at `offset` when the stream holds them in memory.
  virtual result<const void*> read_at(uint64_t offset, uint64_t size, uint64_t va = 0) const = 0;
  // Copies `size` bytes at `offset` into `dst`; does not move the position.
  virtual ok_error_t peek_in(void* dst, uint64_t offset, uint64_t size, uint64_t va = 0) const = 0;
  virtual void bind_binary(Binary&) {}

  // Position and byte order.
  uint64_t pos() const { return pos_; }
  void setpos(uint64_t pos) { pos_ = pos; }
  void increment_pos(uint64_t n) { pos_ += n; }
  bool should_swap() const { return swap_; }
  void set_endian_swap(bool swap) { swap_ = swap; }
  explicit operator bool() const { return pos_ < size(); }

  // Single values of integral (or trivially copyable) type, byte-swapped when the flag is set.
  template <typename T>
  result<T> peek(uint64_t offset) const {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    if (auto r = peek_in(&value, offset, sizeof(T)); !r) return r.error_code();
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      if (swap_) value = byteswap_value(value);
    }
    return value;
  }
  template <typename T>
  result<T> peek() const { return peek<T>(pos_); }
  template <typename T>
  result<T> read() {
    auto value = peek<T>(pos_);
    if (value) pos_ += sizeof(T);
    return value;
  }

  // LEB128: the position moves past the encoding only on success; `size`, when given,
  // receives the number of bytes the encoding took.
  result<uint64_t> read_uleb128(size_t* size = nullptr);
  // The SLEB128 value is sign-extended to 64 bits and handed out as its two's complement.
  result<uint64_t> read_sleb128(size_t* size = nullptr);

  // A NUL-terminated string of at most `max_size` bytes at the position.
  result<std::string> read_string(size_t max_size = 4096);
  result<std::string> peek_string_at(uint64_t offset, size_t max_size = 4096) const;

  template <typename T>
  static T byteswap_value(T value) {
    if constexpr (sizeof(T) == 1) {
      return value;
    } else {
      auto bytes = std::bit_cast<std::array<uint8_t, sizeof(T)>>(value);
      std::reverse(bytes.begin(), bytes.end());
      return std::bit_cast<T>(bytes);
    }
  }

protected:
  uint64_t pos_ = 0;
  bool swap_ = false;
};

// A stream over an open file; bytes are read on demand, nothing is kept in memory.
class FileStream : public BinaryStream {
public:
  static result<FileStream> from_file(std::string_view path);

  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&& other) noexcept;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  ~FileStream() override;

  uint64_t size() const override { return size_; }
  result<const void*> read_at(uint64_t offset, uint64_t size, uint64_t va = 0) const override;
  ok_error_t peek_in(void* dst, uint64_t offset, uint64_t size, uint64_t va = 0) const override;

private:
  FileStream(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

// A stream over bytes in memory: either its own copy or a view of bytes someone else keeps alive.
class SpanStream : public BinaryStream {
public:
  explicit SpanStream(std::span<const uint8_t> data) : data_(data) {}
  explicit SpanStream(std::vector<uint8_t> owned)
      : owned_(std::make_shared<const std::vector<uint8_t>>(std::move(owned))),
        data_(owned_->data(), owned_->size()) {}
  // A view of `part`, which lies inside `owner`; the stream keeps `owner` alive.
  SpanStream(std::shared_ptr<const std::vector<uint8_t>> owner, std::span<const uint8_t> part)
      : owned_(std::move(owner)), data_(part) {}

  uint64_t size() const override { return data_.size(); }
  const uint8_t* p() const override;
  const uint8_t* start() const override { return data_.data(); }
  const uint8_t* end() const override { return data_.data() + data_.size(); }
  result<const void*> read_at(uint64_t offset, uint64_t size, uint64_t va = 0) const override;
  ok_error_t peek_in(void* dst, uint64_t offset, uint64_t size, uint64_t va = 0) const override;

  std::span<const uint8_t> content() const { return data_; }

private:
  std::shared_ptr<const std::vector<uint8_t>> owned_;
  std::span<const uint8_t> data_;
};

// Whether [offset, offset + size) lies inside [0, total) without overflowing.
constexpr bool in_bounds(uint64_t offset, uint64_t size, uint64_t total) {
  return offset <= total && size <= total - offset;
}

}  // namespace ZUVO
