#pragma once
// Decoders of the relocation tables: fixed-size REL/RELA entries, RELR words and Android
// packed (APS2) streams. They produce raw entries; the parser attaches symbols and types.
#include <cstdint>
#include <span>
#include <vector>

#include "elf/reader.hpp"
#include "zuvo/elf.hpp"

namespace ZUVO::ELF::detail {

struct RawRelocation {
  uint64_t offset = 0;
  uint32_t type = 0;
  uint32_t symbol = 0;
  int64_t addend = 0;
  Relocation::ENCODING encoding = Relocation::ENCODING::UNKNOWN;
  Relocation::PURPOSE purpose = Relocation::PURPOSE::NONE;
};

// Appends to `out` until it holds `cap` entries; every decoder stops at the end of its bytes.
struct RawSink {
  std::vector<RawRelocation>& out;
  size_t cap;
  bool full() const { return out.size() >= cap; }
};

// Entries of `entry_size` bytes (at least the standard size) in `bytes`, which the reader
// describes (byte order, class). `skip` is a sub-range of entries to leave out (a PLT table
// that a linker counted into the DT_RELA size), given as byte offsets relative to `bytes`.
void decode_fixed(const Reader& reader, uint64_t offset, uint64_t size, uint64_t entry_size,
                  bool rela, Relocation::PURPOSE purpose, RawSink sink,
                  uint64_t skip_begin = 0, uint64_t skip_end = 0);

// RELR words: address entries and bitmaps; each produces relocations of `relative_type`.
void decode_relr(const Reader& reader, uint64_t offset, uint64_t size, uint32_t relative_type,
                 RawSink sink);

// An APS2 stream; `rela` selects the flavour (addends present or not). Returns false when the
// magic is missing or the stream is cut short (what was decoded before stays in `out`).
bool decode_android_packed(const Reader& reader, uint64_t offset, uint64_t size, bool rela,
                           RawSink sink);

// The R_*_RELATIVE type of a machine, 0 when the library does not know it.
uint32_t relative_type(uint16_t machine);

// r_info split by class.
inline uint32_t info_symbol(uint64_t info, bool is_64) {
  return is_64 ? static_cast<uint32_t>(info >> 32) : static_cast<uint32_t>((info & 0xffffffff) >> 8);
}
inline uint32_t info_type(uint64_t info, bool is_64) {
  return is_64 ? static_cast<uint32_t>(info & 0xffffffff) : static_cast<uint32_t>(info & 0xff);
}

}  // namespace ZUVO::ELF::detail
