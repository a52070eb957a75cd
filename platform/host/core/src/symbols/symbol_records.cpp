#include "symbols/symbol_records.h"

#include <cstring>
#include <stdexcept>

namespace bncore {

uint32_t SymbolRecords::add(const SymbolRecord& record) {
  uint32_t id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    if (next_ == ~uint32_t{0}) throw std::length_error("too many symbols");
    id = next_++;
    if (id / kBlock == blocks_.size()) blocks_.push_back(std::make_unique<SymbolRecord[]>(kBlock));
    in_use_.push_back(false);
  }
  (*this)[id] = record;
  in_use_[id] = true;
  return id;
}

void SymbolRecords::remove(uint32_t id) {
  in_use_[id] = false;
  free_.push_back(id);
}

void SymbolText::store(SymbolRecord& record, std::string_view short_name, std::string_view full_name,
                       std::string_view raw_name) {
  const bool own_short = short_name != raw_name, own_full = full_name != raw_name;
  const size_t size = raw_name.size() + (own_short ? short_name.size() : 0) + (own_full ? full_name.size() : 0);
  if (size >= SymbolRecord::kSameAsRaw) throw std::length_error("symbol names too long");
  char* out = reserve(size, record.names);
  auto append = [&](std::string_view part) {
    if (!part.empty()) std::memcpy(out, part.data(), part.size());
    out += part.size();
    return static_cast<uint32_t>(part.size());
  };
  record.raw_length = append(raw_name);
  record.short_length = own_short ? append(short_name) : SymbolRecord::kSameAsRaw;
  record.full_length = own_full ? append(full_name) : SymbolRecord::kSameAsRaw;
}

char* SymbolText::reserve(size_t size, uint64_t& position) {
  if (size == 0) {
    position = kNowhere;
    return nullptr;
  }
  if (size > kBlock) {
    // A name longer than a block gets a block of its own; the next names start a new one.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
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
