#include "elf/relocation_tables.hpp"

namespace ZUVO::ELF::detail {

uint32_t relative_type(uint16_t machine) {
  switch (static_cast<ARCH>(machine)) {
    case ARCH::X86_64: return 8;
    case ARCH::I386: return 8;
    case ARCH::ARM: return 23;
    case ARCH::AARCH64: return 1027;
    default: break;
  }
  switch (machine) {
    case 20: return 22;   // PowerPC
    case 21: return 22;   // PowerPC64
    case 243: return 3;   // RISC-V
    case 8: return 3;     // MIPS (R_MIPS_REL32)
    default: return 0;
  }
}

void decode_fixed(const Reader& reader, uint64_t offset, uint64_t size, uint64_t entry_size,
                  bool rela, Relocation::PURPOSE purpose, RelocationSink& sink, uint64_t skip_begin,
                  uint64_t skip_end) {
  const uint64_t word = reader.word_size();
  const uint64_t standard = rela ? 3 * word : 2 * word;
  if (entry_size < standard) entry_size = standard;
  const auto bytes = reader.slice(offset, size);
  const uint64_t count = bytes.size() / entry_size;  // capped by the bytes present
  sink.reserve(count);
  const auto encoding = rela ? Relocation::ENCODING::RELA : Relocation::ENCODING::REL;
  for (uint64_t i = 0; i < count && !sink.full(); ++i) {
    const uint64_t at = i * entry_size;
    if (at >= skip_begin && at < skip_end) continue;
    const uint64_t entry = offset + at;
    auto r_offset = reader.word(entry);
    auto r_info = reader.word(entry + word);
    if (!r_offset || !r_info) break;
    int64_t addend = 0;
    if (rela) {
      auto value = reader.sword(entry + 2 * word);
      if (!value) break;
      addend = *value;
    }
    sink.add(*r_offset, info_type(*r_info, reader.is_64()), info_symbol(*r_info, reader.is_64()), addend, encoding,
             purpose);
  }
}

void decode_relr(const Reader& reader, uint64_t offset, uint64_t size, uint32_t relative_type,
                 RelocationSink& sink) {
  const uint64_t word = reader.word_size();
  const uint64_t bits = word * 8;
  const auto bytes = reader.slice(offset, size);
  const uint64_t count = bytes.size() / word;
  const uint64_t mask = reader.is_64() ? ~uint64_t{0} : 0xffffffffull;
  uint64_t base = 0;
  sink.reserve(count);  // one entry per word at least
  auto emit = [&](uint64_t address) {
    sink.add(address & mask, relative_type, 0, 0, Relocation::ENCODING::RELR, Relocation::PURPOSE::DYNAMIC);
  };
  for (uint64_t i = 0; i < count && !sink.full(); ++i) {
    auto entry = reader.word(offset + i * word);
    if (!entry) break;
    if ((*entry & 1) == 0) {
      emit(*entry);
      base = *entry + word;
      continue;
    }
    // A bitmap: bit n (n >= 1) relocates base + (n - 1) words.
    uint64_t bitmap = *entry >> 1;
    for (uint64_t n = 0; bitmap != 0 && !sink.full(); ++n, bitmap >>= 1) {
      if (bitmap & 1) emit(base + n * word);
    }
    base += (bits - 1) * word;
  }
}

bool decode_android_packed(const Reader& reader, uint64_t offset, uint64_t size, bool rela,
                           RelocationSink& sink) {
  constexpr uint64_t kGroupedByInfo = 1;
  constexpr uint64_t kGroupedByOffsetDelta = 2;
  constexpr uint64_t kGroupedByAddend = 4;
  constexpr uint64_t kGroupHasAddend = 8;

  const auto bytes = reader.slice(offset, size);
  if (bytes.size() < 4 || bytes[0] != 'A' || bytes[1] != 'P' || bytes[2] != 'S' || bytes[3] != '2') {
    return false;
  }
  LebCursor cursor(bytes.subspan(4));
  auto count = cursor.sleb();
  auto first_offset = cursor.sleb();
  if (!count || !first_offset) return false;
  sink.reserve(*count);

  const bool is_64 = reader.is_64();
  const uint64_t mask = is_64 ? ~uint64_t{0} : 0xffffffffull;
  uint64_t r_offset = *first_offset;
  uint64_t r_info = 0;
  uint64_t r_addend = 0;
  uint64_t done = 0;
  while (done < *count) {
    // Every group header takes at least two bytes, so a stream of empty groups ends with its
    // bytes; the relocations of a group are bounded by the sink's cap.
    auto group_size = cursor.sleb();
    auto flags = cursor.sleb();
    if (!group_size || !flags) return false;
    if (*group_size > *count - done) return false;
    uint64_t group_offset_delta = 0;
    if (*flags & kGroupedByOffsetDelta) {
      auto v = cursor.sleb();
      if (!v) return false;
      group_offset_delta = *v;
    }
    if (*flags & kGroupedByInfo) {
      auto v = cursor.sleb();
      if (!v) return false;
      r_info = *v;
    }
    const bool has_addend = (*flags & kGroupHasAddend) != 0;
    if (has_addend && !rela) return false;
    if (has_addend && (*flags & kGroupedByAddend)) {
      auto v = cursor.sleb();
      if (!v) return false;
      r_addend += *v;
    } else if (!has_addend) {
      r_addend = 0;
    }
    for (uint64_t i = 0; i < *group_size; ++i) {
      if (sink.full()) return true;
      if (*flags & kGroupedByOffsetDelta) {
        r_offset += group_offset_delta;
      } else {
        auto v = cursor.sleb();
        if (!v) return false;
        r_offset += *v;
      }
      if (!(*flags & kGroupedByInfo)) {
        auto v = cursor.sleb();
        if (!v) return false;
        r_info = *v;
      }
      if (has_addend && !(*flags & kGroupedByAddend)) {
        auto v = cursor.sleb();
        if (!v) return false;
        r_addend += *v;
      }
      const int64_t addend = is_64 ? static_cast<int64_t>(r_addend)
                                   : int64_t{static_cast<int32_t>(static_cast<uint32_t>(r_addend))};
      sink.add(r_offset & mask, info_type(r_info, is_64), info_symbol(r_info, is_64), addend,
               Relocation::ENCODING::ANDROID_SLEB, Relocation::PURPOSE::DYNAMIC,
               rela ? Relocation::ENCODING::RELA : Relocation::ENCODING::REL);
    }
    done += *group_size;
  }
  return true;
}

}  // namespace ZUVO::ELF::detail
