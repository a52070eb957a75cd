/*
 * Writes and reads the byte records of the database. RecordWriter appends LEB128 numbers and
 * length-prefixed texts to a string. RecordReader moves a cursor through a byte span, and each
 * read names its field, so every failure throws RecordError as "field: problem". Any declared
 * length is checked against the bytes left before the cursor advances, so the reader never goes
 * past the end.
 */
#include "database/record_bytes.h"

#include <fmt/format.h>

namespace bncore {

// Low seven bits come first, with the high bit marking more to follow: 300 (0x12c) becomes 0xac
// 0x02. Ten bytes are enough for 64 bits.
void RecordWriter::long_number(uint64_t v) {
  char out[10];
  size_t n = 0;
  while (v >= 0x80) {
    out[n++] = static_cast<char>(static_cast<uint8_t>(v) | 0x80);
    v >>= 7;
  }
  out[n++] = static_cast<char>(v);
  bytes_.append(out, n);
}

void RecordWriter::name(const Name& v) {
  number(v.components.size());
  for (const std::string& c : v.components) text(c);
  text(v.join);
}

void RecordReader::fail(const char* field, std::string_view problem) {
  throw RecordError{fmt::format("{}: {}", field, problem)};
}

uint8_t RecordReader::byte(const char* field) {
  if (at_ == end_) fail(field, "the record ends before it");
  return *at_++;
}

bool RecordReader::flag(const char* field) {
  const uint8_t v = byte(field);
  if (v > 1) fail(field, fmt::format("{} is not a truth value", v));
  return v == 1;
}

uint64_t RecordReader::number(const char* field, uint64_t max) {
  uint64_t v = 0;
  for (unsigned shift = 0;; shift += 7) {
    const uint8_t b = byte(field);
    // The tenth byte may only hold the one bit left of 64.
    if (shift == 63 && b > 1) fail(field, "the number does not fit in 64 bits");
    v |= uint64_t{b & 0x7fu} << shift;
    if (!(b & 0x80)) break;
  }
  if (v > max) fail(field, fmt::format("{} is out of range (at most {})", v, max));
  return v;
}

int64_t RecordReader::signed_number(const char* field) {
  const uint64_t v = number(field);
  // Undoes the zig-zag. ~(v & 1) + 1 is 0 for even v and all ones for odd v, so 3 gives 1 ^ ~0 =
  // -2.
  return static_cast<int64_t>((v >> 1) ^ (~(v & 1) + 1));
}

std::string RecordReader::text(const char* field) { return std::string(text_view(field)); }

std::string_view RecordReader::text_view(const char* field) {
  // count guarantees length <= left(), so the view stays within the record.
  const size_t length = count(field);
  const std::string_view out(reinterpret_cast<const char*>(at_), length);
  at_ += length;
  return out;
}

Name RecordReader::name(const char* field) {
  Name out;
  // Each component takes at least its length byte.
  out.components.resize(count(field));
  for (std::string& c : out.components) c = text(field);
  out.join = text(field);
  return out;
}

size_t RecordReader::count(const char* field, size_t min_item_bytes) {
  const uint64_t n = number(field);
  // A minimum of zero is treated as 1, which keeps the division below defined.
  if (min_item_bytes == 0) min_item_bytes = 1;
  // Dividing avoids overflowing n * min_item_bytes. With 10 bytes left and 4 bytes per item, 3
  // items are refused (10 / 4 = 2).
  if (n > left() / min_item_bytes)
    fail(field, fmt::format("{} items do not fit in the {} bytes left", n, left()));
  return static_cast<size_t>(n);
}

void RecordReader::expect_end() const {
  if (at_ != end_) throw RecordError{fmt::format("{} bytes after the end of the record", left())};
}

}  // namespace bncore
