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

// One definition, four words. Its names lie in the table's text: the raw name, then the short and
// the full name where they differ from it. What few symbols have (a short or full name of their
// own, an ordinal) is kept in the text before the names, so that the common record stays small.
struct SymbolRecord {
  static constexpr uint8_t kOwnShort = 1;  // the text starts with the short name's length
  static constexpr uint8_t kOwnFull = 2;   // then the full name's length
  static constexpr uint8_t kOrdinal = 4;   // before both, the ordinal

  uint64_t address = 0;
  uint64_t seq = 0;    // definition number, unique in the table
  uint64_t names = 0;  // where its text starts
  uint32_t raw_length = 0;
  uint8_t type = 0;
  uint8_t binding = 0;
  bool user = false;
  uint8_t extras = 0;  // kOwnShort | kOwnFull | kOrdinal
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
  std::vector<std::vector<SymbolRecord>> blocks_;  // of kBlock records each, the last one filling
  std::vector<bool> in_use_;
  std::vector<uint32_t> free_;
  uint32_t next_ = 0;
};

// The names of the records, appended to blocks of text. A removed record's text stays behind as
// garbage; when the garbage outweighs what is in use, the table copies the texts in use into new
// blocks (compact), so the text stays within a small multiple of the live names.
class SymbolText {
public:
  // Stores the record's names and ordinal and sets its position, raw length and extras.
  void store(SymbolRecord& record, std::string_view short_name, std::string_view full_name, std::string_view raw_name,
             uint64_t ordinal);
  void forget(const SymbolRecord& record) { garbage_ += size(record); }

  std::string_view raw_name(const SymbolRecord& r) const { return {names(r), r.raw_length}; }
  std::string_view short_name(const SymbolRecord& r) const {
    if (!(r.extras & SymbolRecord::kOwnShort)) return raw_name(r);
    return {names(r) + r.raw_length, length(r, SymbolRecord::kOwnShort)};
  }
  std::string_view full_name(const SymbolRecord& r) const {
    if (!(r.extras & SymbolRecord::kOwnFull)) return raw_name(r);
    const uint32_t skip = (r.extras & SymbolRecord::kOwnShort) ? length(r, SymbolRecord::kOwnShort) : 0;
    return {names(r) + r.raw_length + skip, length(r, SymbolRecord::kOwnFull)};
  }
  uint64_t ordinal(const SymbolRecord& r) const;

  bool wants_compaction() const { return garbage_ > kBlock && garbage_ > used_ - garbage_; }
  // Moves the text of every record `for_each_record` visits into fresh blocks.
  template <typename ForEachRecord>
  void compact(ForEachRecord&& for_each_record) {
    SymbolText fresh;
    for_each_record([&](SymbolRecord& r) { fresh.store(r, short_name(r), full_name(r), raw_name(r), ordinal(r)); });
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
  static size_t prefix_size(uint8_t extras) {
    return ((extras & SymbolRecord::kOrdinal) ? 8 : 0) + ((extras & SymbolRecord::kOwnShort) ? 4 : 0) +
           ((extras & SymbolRecord::kOwnFull) ? 4 : 0);
  }
  const char* names(const SymbolRecord& r) const { return at(r.names) + prefix_size(r.extras); }
  // The stored length of the short (kOwnShort) or full (kOwnFull) name.
  uint32_t length(const SymbolRecord& r, uint8_t which) const;
  size_t size(const SymbolRecord& r) const;
  char* reserve(size_t size, uint64_t& position);

  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t block_used_ = kBlock;  // of the last block; full when there is none
  size_t used_ = 0;             // bytes stored, garbage included
  size_t garbage_ = 0;
};

}  // namespace bncore
