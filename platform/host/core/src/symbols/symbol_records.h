#pragma once
// The definitions of a symbol table as plain records: a view can hold hundreds of thousands of
// symbols, so a definition is a few words in a block of records and its names are bytes in a
// block of text, instead of a counted object and its strings each on the heap.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "binaryninjacore/symbols.h"

namespace bncore {

// One definition. Its names lie in the table's text: the raw name, then the short and the full
// name where they differ from it.
struct SymbolRecord {
  static constexpr uint32_t kSameAsRaw = ~uint32_t{0};

  uint64_t address = 0;
  uint64_t ordinal = 0;
  uint64_t seq = 0;    // definition number, unique in the table
  uint64_t names = 0;  // where its names start in the text
  uint32_t raw_length = 0;
  uint32_t short_length = kSameAsRaw;
  uint32_t full_length = kSameAsRaw;
  uint8_t type = 0;
  uint8_t binding = 0;
  bool user = false;

  size_t text_size() const {
    return size_t{raw_length} + (short_length == kSameAsRaw ? 0 : short_length) +
           (full_length == kSameAsRaw ? 0 : full_length);
  }
};

// Records by number; a removed record's number is used again.
class SymbolRecords {
public:
  uint32_t add(const SymbolRecord& record);
  void remove(uint32_t id);
  SymbolRecord& operator[](uint32_t id) { return blocks_[id / kBlock][id % kBlock]; }
  const SymbolRecord& operator[](uint32_t id) const { return blocks_[id / kBlock][id % kBlock]; }
  size_t size() const { return next_ - free_.size(); }
  // Calls `visit(record)` for every record in use, in no particular order.
  template <typename Visit>
  void for_each(Visit&& visit) {
    for (uint32_t id = 0; id < next_; ++id)
      if (in_use_[id]) visit((*this)[id]);
  }

private:
  static constexpr uint32_t kBlock = 4096;  // records a block
  std::vector<std::unique_ptr<SymbolRecord[]>> blocks_;
  std::vector<bool> in_use_;
  std::vector<uint32_t> free_;
  uint32_t next_ = 0;
};

// The names of the records, appended to blocks of text. A removed record's names stay behind as
// garbage; when the garbage outweighs what is in use, the table copies the names in use into new
// blocks (compact), so the text stays within a small multiple of the live names.
class SymbolText {
public:
  // Stores the record's names and sets its lengths and position.
  void store(SymbolRecord& record, std::string_view short_name, std::string_view full_name, std::string_view raw_name);
  void forget(const SymbolRecord& record) { garbage_ += record.text_size(); }

  std::string_view raw_name(const SymbolRecord& r) const { return {at(r.names), r.raw_length}; }
  std::string_view short_name(const SymbolRecord& r) const {
    if (r.short_length == SymbolRecord::kSameAsRaw) return raw_name(r);
    return {at(r.names) + r.raw_length, r.short_length};
  }
  std::string_view full_name(const SymbolRecord& r) const {
    if (r.full_length == SymbolRecord::kSameAsRaw) return raw_name(r);
    const uint32_t skip = r.short_length == SymbolRecord::kSameAsRaw ? 0 : r.short_length;
    return {at(r.names) + r.raw_length + skip, r.full_length};
  }

  bool wants_compaction() const { return garbage_ > kBlock && garbage_ > used_ - garbage_; }
  // Moves the names of every record `for_each_record` visits into fresh blocks.
  template <typename ForEachRecord>
  void compact(ForEachRecord&& for_each_record) {
    SymbolText fresh;
    for_each_record([&](SymbolRecord& r) {
      const std::string_view s = short_name(r), f = full_name(r), raw = raw_name(r);
      fresh.store(r, s, f, raw);
    });
    *this = std::move(fresh);
  }

private:
  static constexpr size_t kBlock = size_t{1} << 16;
  // A position: the block in the high 32 bits, the offset in it in the low 32; kNowhere for no
  // text at all.
  static constexpr uint64_t kNowhere = ~uint64_t{0};
  const char* at(uint64_t position) const {
    if (position == kNowhere) return "";
    return blocks_[position >> 32].get() + (position & 0xffffffffu);
  }
  char* reserve(size_t size, uint64_t& position);

  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t block_used_ = kBlock;  // of the last block; full when there is none
  size_t used_ = 0;             // bytes stored, garbage included
  size_t garbage_ = 0;
};

}  // namespace bncore
