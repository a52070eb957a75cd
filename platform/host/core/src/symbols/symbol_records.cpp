/*
 * Keeps symbol records in fixed-size blocks addressed by a 32-bit id, reusing the ids of removed
 * records. Each record's ordinal and names are stored as a packed byte run in a separate text
 * arena, addressed by a 64-bit position. The record's extras flags say which optional parts the
 * run holds, and the readers derive their offsets from those same flags.
 */
#include "symbols/symbol_records.h"

#include <cstring>
#include <stdexcept>

namespace bncore {

static_assert(sizeof(SymbolRecord) == 32, "a symbol record is four words");

uint32_t SymbolRecords::add(const SymbolRecord& record) {
  if (free_.empty()) {
    if (next_ == ~uint32_t{0}) throw std::length_error("too many symbols");
    // A block is reserved whole and filled as records are added, without being cleared first.
    if (blocks_.size() == next_ / kBlock) {
      std::vector<SymbolRecord> block;
      block.reserve(kBlock);
      blocks_.push_back(std::move(block));
    }
    in_use_.push_back(true);
    blocks_.back().push_back(record);  // within the reserved size
    return next_++;
  }
  // The most recently freed id is reused first, and its old record is overwritten in place.
  const uint32_t id = free_.back();
  free_.pop_back();
  (*this)[id] = record;
  in_use_[id] = true;
  return id;
}

void SymbolRecords::remove(uint32_t id) {
  // The record stays in its block; only the in-use flag and the free list change.
  in_use_[id] = false;
  free_.push_back(id);
}

namespace {
uint32_t name_length(std::string_view name) {
  if (name.size() >= ~uint32_t{0}) throw std::length_error("symbol name too long");
  return static_cast<uint32_t>(name.size());
}
}  // namespace

void SymbolText::store(SymbolRecord& record, std::string_view short_name, std::string_view full_name,
                       std::string_view raw_name, uint64_t ordinal) {
  record.extras = 0;
  if (short_name != raw_name) record.extras |= SymbolRecord::kOwnShort;
  if (full_name != raw_name) record.extras |= SymbolRecord::kOwnFull;
  if (ordinal != 0) record.extras |= SymbolRecord::kOrdinal;
  record.raw_length = name_length(raw_name);
  const bool own_short = record.extras & SymbolRecord::kOwnShort, own_full = record.extras & SymbolRecord::kOwnFull;
  const uint32_t short_length = own_short ? name_length(short_name) : 0;
  const uint32_t full_length = own_full ? name_length(full_name) : 0;
  // The run holds the ordinal (8 bytes, only when non-zero), then the short and full lengths (4
  // bytes each, only for names that differ from the raw one), then the raw, short and full bytes.
  // Example: ordinal 0, raw "a" and short "bc" write the length 2, then "a", then "bc", 7 bytes in
  // all.
  char* out = reserve(prefix_size(record.extras) + raw_name.size() + short_length + full_length, record.names);
  auto append = [&](const void* data, size_t size) {
    if (size) std::memcpy(out, data, size);
    out += size;
  };
  if (record.extras & SymbolRecord::kOrdinal) append(&ordinal, sizeof ordinal);
  if (own_short) append(&short_length, sizeof short_length);
  if (own_full) append(&full_length, sizeof full_length);
  append(raw_name.data(), raw_name.size());
  if (own_short) append(short_name.data(), short_length);
  if (own_full) append(full_name.data(), full_length);
}

uint64_t SymbolText::ordinal(const SymbolRecord& r) const {
  if (!(r.extras & SymbolRecord::kOrdinal)) return 0;
  uint64_t value;
  // memcpy reads the value because the run has no alignment.
  std::memcpy(&value, at(r.names), sizeof value);
  return value;
}

uint32_t SymbolText::length(const SymbolRecord& r, uint8_t which) const {
  size_t offset = (r.extras & SymbolRecord::kOrdinal) ? 8 : 0;
  // The full length follows the short one when both are stored.
  if (which == SymbolRecord::kOwnFull && (r.extras & SymbolRecord::kOwnShort)) offset += 4;
  uint32_t value;
  std::memcpy(&value, at(r.names) + offset, sizeof value);
  return value;
}

size_t SymbolText::size(const SymbolRecord& r) const {
  size_t total = prefix_size(r.extras) + r.raw_length;
  if (r.extras & SymbolRecord::kOwnShort) total += length(r, SymbolRecord::kOwnShort);
  if (r.extras & SymbolRecord::kOwnFull) total += length(r, SymbolRecord::kOwnFull);
  return total;
}

char* SymbolText::reserve(size_t size, uint64_t& position) {
  // An empty run takes no space and gets the kNowhere position.
  if (size == 0) {
    position = kNowhere;
    return nullptr;
  }
  if (size > kBlock) {
    // A name longer than a block gets a block of its own; the next names start a new one.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    // Marking the current block full sends the next run to a fresh block. The position carries the
    // block index in its high 32 bits and the offset in the low ones.
    block_used_ = kBlock;
    position = uint64_t{blocks_.size() - 1} << 32;
    used_ += size;
    return blocks_.back().get();
  }
  if (block_used_ + size > kBlock) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
    block_used_ = 0;
  }
  position = (uint64_t{blocks_.size() - 1} << 32) | block_used_;
  char* out = blocks_.back().get() + block_used_;
  block_used_ += size;
  used_ += size;
  return out;
}

}  // namespace bncore
