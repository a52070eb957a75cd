// The exception directory: x86-64 RUNTIME_FUNCTION entries with UNWIND_INFO, and ARM64 .pdata
// records with their packed words or .xdata records.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "pe/readers.hpp"

namespace ZUVO::PE {

namespace {

constexpr uint64_t kX64EntrySize = 12;
constexpr uint64_t kArm64EntrySize = 8;

bool uses_arm64_records(MACHINE_TYPES machine) {
  return machine == MACHINE_TYPES::ARM64 || machine == MACHINE_TYPES::ARM64EC ||
         machine == MACHINE_TYPES::ARM64X;
}

// The ARM64 code ranges (ARM64 and ARM64EC code) of a hybrid image: an x86-64 image whose load
// configuration carries ARM64EC metadata. Sorted by start; empty for any other image.
std::vector<std::pair<uint64_t, uint64_t>> arm64_code_ranges(const Binary& bin) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  if (bin.machine() != MACHINE_TYPES::AMD64 || !bin.load_configuration()) return ranges;
  const CHPEMetadata* meta = bin.load_configuration()->chpe_metadata();
  if (!meta || meta->kind() != CHPEMetadata::KIND::ARM64) return ranges;
  using TYPE = CHPEMetadataARM64::range_entry_t::TYPE;
  for (const auto& range : static_cast<const CHPEMetadataARM64&>(*meta).code_ranges()) {
    if (range.type() == TYPE::ARM64 || range.type() == TYPE::ARM64EC)
      ranges.emplace_back(range.start(), uint64_t{range.start()} + range.length);
  }
  // Sorted and merged, so that one search answers whether an address lies in any of them.
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<uint64_t, uint64_t>> merged;
  for (const auto& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, range.second);
    else
      merged.push_back(range);
  }
  return merged;
}

bool in_ranges(const std::vector<std::pair<uint64_t, uint64_t>>& ranges, uint64_t rva) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(rva, UINT64_MAX));
  return it != ranges.begin() && rva < std::prev(it)->second;
}

}  // namespace

std::vector<std::unique_ptr<ExceptionInfo>> ExceptionReader::read() const {
  std::vector<std::unique_ptr<ExceptionInfo>> out;
  const DataDirectory* dir = bin_.data_directory(DataDirectory::TYPES::EXCEPTION_TABLE);
  if (!dir || dir->RVA() == 0 || dir->size() == 0) return out;
  const bool arm64 = uses_arm64_records(bin_.machine());
  if (!arm64 && bin_.machine() != MACHINE_TYPES::AMD64) return out;
  budget_ = reader_.size() / 2 + (uint64_t{1} << 16);
  if (!arm64) {
    auto ranges = arm64_code_ranges(bin_);
    if (!ranges.empty()) return read_hybrid(*dir, ranges);
  }
  const uint64_t entry = arm64 ? kArm64EntrySize : kX64EntrySize;
  auto start = bin_.rva_to_offset(dir->RVA());
  if (!start) return out;
  const uint64_t count = backed_entries(bin_, dir->RVA(), entry, dir->size() / entry, max_entries_);
  out.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    auto info = arm64 ? read_arm64(*start + i * entry) : read_x64(*start + i * entry);
    if (info) out.push_back(std::move(info));
  }
  return out;
}

// A hybrid image's table holds an ARM64 record (8 bytes) for each function in ARM64 code and an
// x86-64 record (12 bytes) for every other one, in address order: each record's first word, the
// function's start, tells which kind it is and so where the next record begins.
std::vector<std::unique_ptr<ExceptionInfo>> ExceptionReader::read_hybrid(
    const DataDirectory& dir, const std::vector<std::pair<uint64_t, uint64_t>>& arm64_ranges) const {
  std::vector<std::unique_ptr<ExceptionInfo>> out;
  auto start = bin_.rva_to_offset(dir.RVA());
  if (!start) return out;
  const uint64_t avail = std::min<uint64_t>(dir.size(), backed_bytes(bin_, dir.RVA()));
  uint64_t pos = 0;
  while (out.size() < max_entries_ && pos + kArm64EntrySize <= avail) {
    uint32_t begin = 0;
    if (!reader_.read(*start + pos, begin)) break;
    const bool arm64 = in_ranges(arm64_ranges, begin);
    const uint64_t size = arm64 ? kArm64EntrySize : kX64EntrySize;
    if (pos + size > avail) break;
    auto info = arm64 ? read_arm64(*start + pos) : read_x64(*start + pos);
    if (!info) break;
    out.push_back(std::move(info));
    pos += size;
  }
  return out;
}

std::unique_ptr<ExceptionInfo> ExceptionReader::read_x64(uint64_t offset) const {
  uint32_t begin = 0, end = 0, unwind = 0;
  if (!reader_.read(offset, begin) || !reader_.read(offset + 4, end) || !reader_.read(offset + 8, unwind)) {
    return nullptr;
  }
  auto entry = std::make_unique<RuntimeFunctionX64>(begin, end, unwind, offset);
  read_unwind_info(*entry);
  return entry;
}

void ExceptionReader::read_unwind_info(RuntimeFunctionX64& entry) const {
  auto off = bin_.rva_to_offset(entry.unwind_rva());
  if (!off) return;
  uint8_t b0 = 0, b3 = 0;
  unwind_x64::UnwindInfo info;
  info.rva = entry.unwind_rva();
  if (!reader_.read(*off, b0) || !reader_.read(*off + 1, info.sizeof_prologue) ||
      !reader_.read(*off + 2, info.count_opcodes) || !reader_.read(*off + 3, b3)) {
    return;
  }
  info.version = b0 & 0x7;
  info.flags = static_cast<uint8_t>(b0 >> 3);
  info.frame_reg = b3 & 0xF;
  info.frame_reg_offset = static_cast<uint8_t>(b3 >> 4);
  const uint64_t codes = uint64_t{info.count_opcodes} * 2;
  const uint64_t avail = backed_bytes(bin_, entry.unwind_rva());
  const uint64_t take = std::min<uint64_t>({codes, avail > 4 ? avail - 4 : 0, budget_});
  budget_ -= take;
  if (auto raw = reader_.bytes(*off + 4, take)) info.raw_opcodes = std::move(*raw);
  // Codes are padded to an even count before the trailing handler or chained entry.
  const uint64_t tail = *off + 4 + ((uint64_t{info.count_opcodes} + 1) & ~uint64_t{1}) * 2;
  if (info.has(unwind_x64::UnwindInfo::CHAININFO)) {
    unwind_x64::UnwindInfo::chained_t chained;
    if (reader_.read(tail, chained.rva_start) && reader_.read(tail + 4, chained.rva_end) &&
        reader_.read(tail + 8, chained.unwind_rva)) {
      info.chained = chained;
    }
  } else if (info.has(unwind_x64::UnwindInfo::EHANDLER) || info.has(unwind_x64::UnwindInfo::UHANDLER)) {
    uint32_t handler = 0;
    if (reader_.read(tail, handler)) info.handler = handler;
  }
  entry.unwind_ = std::move(info);
}

std::unique_ptr<ExceptionInfo> ExceptionReader::read_arm64(uint64_t offset) const {
  uint32_t begin = 0, word = 0;
  if (!reader_.read(offset, begin) || !reader_.read(offset + 4, word)) return nullptr;
  auto entry = std::make_unique<RuntimeFunctionAArch64>(begin, word, offset);
  switch (entry->flag()) {
    case RuntimeFunctionAArch64::PACKED_FLAGS::PACKED:
    case RuntimeFunctionAArch64::PACKED_FLAGS::PACKED_FRAGMENT: {
      unwind_aarch64::PackedFunction p;
      p.function_length = (word >> 2) & 0x7FF;
      p.reg_f = static_cast<uint8_t>((word >> 13) & 0x7);
      p.reg_i = static_cast<uint8_t>((word >> 16) & 0xF);
      p.h = static_cast<uint8_t>((word >> 20) & 0x1);
      p.cr = static_cast<uint8_t>((word >> 21) & 0x3);
      p.frame_size = (word >> 23) & 0x1FF;
      entry->packed_ = p;
      break;
    }
    case RuntimeFunctionAArch64::PACKED_FLAGS::UNPACKED:
      read_xdata(*entry);
      break;
    case RuntimeFunctionAArch64::PACKED_FLAGS::RESERVED:
      break;
  }
  return entry;
}

void ExceptionReader::read_xdata(RuntimeFunctionAArch64& entry) const {
  unwind_aarch64::UnpackedFunction x;
  x.xdata_rva = entry.xdata_rva();
  auto off = bin_.rva_to_offset(x.xdata_rva);
  if (!off) return;
  x.xdata_offset = *off;
  // The record cannot run past the file-backed part of its section.
  const uint64_t avail = backed_bytes(bin_, x.xdata_rva);
  auto left = [&](uint64_t at) { return at < avail ? avail - at : 0; };
  uint32_t header = 0;
  if (!reader_.read(*off, header)) return;
  x.function_length = header & 0x3FFFF;
  x.version = static_cast<uint8_t>((header >> 18) & 0x3);
  x.X = ((header >> 20) & 1) != 0;
  x.E = ((header >> 21) & 1) != 0;
  x.epilog_count = static_cast<uint16_t>((header >> 22) & 0x1F);
  x.code_words = static_cast<uint16_t>((header >> 27) & 0x1F);

  uint64_t pos = 4;
  if (x.epilog_count == 0 && x.code_words == 0) {
    uint32_t ext = 0;
    if (!reader_.read(*off + 4, ext)) return;
    x.has_extended_header = true;
    x.extended_epilog_count = static_cast<uint16_t>(ext & 0xFFFF);
    x.extended_code_words = static_cast<uint8_t>((ext >> 16) & 0xFF);
    x.extended_reserved = static_cast<uint8_t>((ext >> 24) & 0xFF);
    pos = 8;
  }

  // Epilog scopes: one word each, only when the single-epilog (E) form is not used.
  const uint64_t scopes = x.epilog_scope_count();
  if (scopes > 0) {
    x.epilog_scopes_offset = pos;
    const uint64_t n = std::min({scopes, left(pos) / 4, budget_});
    budget_ -= n;
    x.epilog_scopes.reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
      uint32_t w = 0;
      if (!reader_.read(*off + pos + i * 4, w)) break;
      unwind_aarch64::EpilogScope s;
      s.start_offset = w & 0x3FFFF;
      s.reserved = static_cast<uint8_t>((w >> 18) & 0xF);
      s.start_index = static_cast<uint16_t>((w >> 22) & 0x3FF);
      x.epilog_scopes.push_back(s);
    }
    pos += scopes * 4;
  }

  const uint64_t code_bytes = uint64_t{x.code_word_count()} * 4;
  if (code_bytes > 0) {
    x.unwind_code_offset = pos;
    const uint64_t n = std::min({code_bytes, left(pos), budget_});
    budget_ -= n;
    if (auto raw = reader_.bytes(*off + pos, n)) x.unwind_code = std::move(*raw);
    pos += code_bytes;
  }

  if (x.X) {
    x.exception_handler_offset = pos;
    if (left(pos) >= 4) reader_.read(*off + pos, x.exception_handler);
  }
  entry.unpacked_ = std::move(x);
}

}  // namespace ZUVO::PE
