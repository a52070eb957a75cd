#pragma once
// The byte form of database records: unsigned numbers as LEB128, signed ones zig-zagged first,
// texts and lists as a count followed by their contents. Reading is bounded by the record's
// bytes: no count or length is believed beyond the bytes that are left, and running out of
// bytes, an overlong number or a value out of its range fails with a message saying which field.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/names.h"

namespace bncore {

class RecordWriter {
public:
  void byte(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void flag(bool v) { byte(v ? 1 : 0); }
  void number(uint64_t v) {
    if (v < 0x80)
      byte(static_cast<uint8_t>(v));  // most numbers of a record
    else
      long_number(v);
  }
  void signed_number(int64_t v) {
    const auto bits = static_cast<uint64_t>(v);
    number((bits << 1) ^ (v < 0 ? ~uint64_t{0} : 0));
  }
  void text(std::string_view v) {
    number(v.size());
    bytes_.append(v);
  }
  void name(const Name& v);

  const std::string& bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }

private:
  void long_number(uint64_t v);

  std::string bytes_;
};

// Failures of a RecordReader; the caller names the record.
struct RecordError {
  std::string what;
};

class RecordReader {
public:
  explicit RecordReader(std::span<const uint8_t> bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  uint8_t byte(const char* field);
  bool flag(const char* field);
  uint64_t number(const char* field, uint64_t max = UINT64_MAX);
  int64_t signed_number(const char* field);
  std::string text(const char* field);
  // The same without a copy: valid as long as the record's bytes.
  std::string_view text_view(const char* field);
  Name name(const char* field);
  // The number of items of a list that each take at least `min_item_bytes` bytes: more than the
  // bytes left could hold is refused before anything is allocated for them.
  size_t count(const char* field, size_t min_item_bytes = 1);
  // An enumeration value from 0 to `max`.
  template <typename E>
  E choice(const char* field, E max) {
    return static_cast<E>(number(field, static_cast<uint64_t>(max)));
  }

  size_t left() const { return static_cast<size_t>(end_ - at_); }
  // Fails when bytes are left over: a record holds one value and nothing after it.
  void expect_end() const;

private:
  [[noreturn]] static void fail(const char* field, std::string_view problem);

  const uint8_t* at_;
  const uint8_t* end_;
};

}  // namespace bncore
