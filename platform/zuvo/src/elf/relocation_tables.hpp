#pragma once
// Decoders of the relocation tables: fixed-size REL/RELA entries, RELR words and Android
// packed (APS2) streams. Each walks its table once and appends to the file's relocation list.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "elf/reader.hpp"
#include "zuvo/elf.hpp"

namespace ZUVO::ELF::detail {

// The file's relocation list as the decoders fill it. It takes at most `cap` entries: every
// decoder stops when it is full or at the end of its bytes.
class RelocationSink {
public:
  RelocationSink(std::vector<Relocation>& out, size_t cap, const Binary& binary, uint16_t machine, bool is_64)
      : out_(out), cap_(cap), binary_(&binary), machine_(machine), is_64_(is_64) {}

  bool full() const { return out_.size() >= cap_; }
  // The symbol table the symbol indexes of the entries that follow refer to.
  void set_symbols(RelocationSymbols symbols) { symbols_ = symbols; }
  // Room for the `count` entries a table says it holds, as far as the cap allows: a count read
  // from the file never sizes an allocation beyond what the file's bytes bound.
  // Growth is geometric, so that many small tables cost no more than one large one.
  void reserve(uint64_t count) {
    const uint64_t room = full() ? 0 : cap_ - out_.size();
    const size_t wanted = out_.size() + static_cast<size_t>(count < room ? count : room);
    if (wanted <= out_.capacity()) return;
    out_.reserve(std::min(std::max(wanted, 2 * out_.capacity()), cap_));
  }
  // `packed_style` is the style of the Android packed table an entry comes from (REL or RELA).
  void add(uint64_t offset, uint32_t type, uint32_t symbol, int64_t addend, Relocation::ENCODING encoding,
           Relocation::PURPOSE purpose, Relocation::ENCODING packed_style = Relocation::ENCODING::UNKNOWN) {
    Relocation& r = out_.emplace_back();
    r.address_ = offset;
    r.addend_ = addend;
    r.binary_ = binary_;
    r.raw_type_ = type;
    r.info_ = symbol;
    r.machine_ = machine_;
    r.encoding_ = static_cast<uint8_t>(encoding);
    r.packed_style_ = static_cast<uint8_t>(packed_style);
    r.purpose_ = static_cast<uint8_t>(purpose);
    r.symbols_ = symbols_;
    r.is_64_ = is_64_;
  }

private:
  std::vector<Relocation>& out_;
  size_t cap_;
  const Binary* binary_;
  uint16_t machine_;
  bool is_64_;
  RelocationSymbols symbols_ = RelocationSymbols::NONE;
};

// Entries of `entry_size` bytes (at least the standard size) in `bytes`, which the reader
// describes (byte order, class). `skip` is a sub-range of entries to leave out (a PLT table
// that a linker counted into the DT_RELA size), given as byte offsets relative to `bytes`.
void decode_fixed(const Reader& reader, uint64_t offset, uint64_t size, uint64_t entry_size,
                  bool rela, Relocation::PURPOSE purpose, RelocationSink& sink,
                  uint64_t skip_begin = 0, uint64_t skip_end = 0);

// RELR words: address entries and bitmaps; each produces relocations of `relative_type`.
void decode_relr(const Reader& reader, uint64_t offset, uint64_t size, uint32_t relative_type,
                 RelocationSink& sink);

// An APS2 stream; `rela` selects the flavour (addends present or not). Returns false when the
// magic is missing or the stream is cut short (what was decoded before stays in the sink).
bool decode_android_packed(const Reader& reader, uint64_t offset, uint64_t size, bool rela,
                           RelocationSink& sink);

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
