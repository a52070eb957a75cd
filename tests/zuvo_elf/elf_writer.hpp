#pragma once
// A small writer of 64-bit little-endian shared objects holding hand-made relocation tables,
// for the shapes no toolchain here produces (hostile counts, odd RELR bitmaps). The file has one
// PT_LOAD over all of it, a PT_DYNAMIC, and section headers so that llvm-readobj lists the
// tables too.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zuvo_elf_test {

inline void put_sleb(std::vector<uint8_t>& out, int64_t value) {
  bool more = true;
  while (more) {
    uint8_t byte = value & 0x7f;
    value >>= 7;
    if ((value == 0 && !(byte & 0x40)) || (value == -1 && (byte & 0x40))) {
      more = false;
    } else {
      byte |= 0x80;
    }
    out.push_back(byte);
  }
}

struct CraftedElf {
  uint16_t machine = 183;         // AArch64
  std::vector<uint8_t> packed;    // APS2 stream; empty: no packed table
  bool packed_rela = true;
  std::vector<uint64_t> relr;     // RELR words; empty: no RELR table
  uint64_t data_size = 0x400;     // zero bytes the relocations may point into
  uint64_t zero_fill = 0;         // memory the loadable segment has past the file's bytes

  std::vector<uint8_t> build() const {
    std::vector<uint8_t> f(64 + 2 * 56, 0);
    auto put = [&](size_t at, uint64_t v, int n) {
      if (f.size() < at + n) f.resize(at + n, 0);
      for (int i = 0; i < n; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto align = [&](size_t a) { f.resize((f.size() + a - 1) / a * a, 0); };

    // Dynamic table, filled once the tables are placed.
    const size_t dynamic_at = f.size();
    const size_t dynamic_entries = 8;
    f.resize(f.size() + dynamic_entries * 16, 0);
    align(8);
    const size_t packed_at = f.size();
    f.insert(f.end(), packed.begin(), packed.end());
    align(8);
    const size_t relr_at = f.size();
    for (uint64_t w : relr) put(f.size(), w, 8);
    align(8);
    const size_t data_at = f.size();
    f.resize(f.size() + data_size, 0);
    const std::string names = std::string("\0.rela.dyn\0.relr.dyn\0.dynamic\0.shstrtab\0", 40);
    const size_t names_at = f.size();
    f.insert(f.end(), names.begin(), names.end());
    align(8);
    const size_t sections_at = f.size();
    f.resize(f.size() + 5 * 64, 0);
    const size_t total = f.size();
    (void)data_at;

    size_t d = dynamic_at;
    auto dyn = [&](uint64_t tag, uint64_t value) {
      put(d, tag, 8);
      put(d + 8, value, 8);
      d += 16;
    };
    if (!packed.empty()) {
      dyn(packed_rela ? 0x60000011 : 0x6000000f, packed_at);
      dyn(packed_rela ? 0x60000012 : 0x60000010, packed.size());
    }
    if (!relr.empty()) {
      dyn(36, relr_at);
      dyn(35, relr.size() * 8);
      dyn(37, 8);
    }
    dyn(0, 0);

    // ELF header.
    const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
    std::memcpy(f.data(), ident, 16);
    put(16, 3, 2);             // ET_DYN
    put(18, machine, 2);
    put(20, 1, 4);
    put(24, 0, 8);             // entry
    put(32, 64, 8);            // phoff
    put(40, sections_at, 8);   // shoff
    put(52, 64, 2);
    put(54, 56, 2);
    put(56, 2, 2);
    put(58, 64, 2);
    put(60, 5, 2);
    put(62, 4, 2);             // .shstrtab

    auto phdr = [&](size_t at, uint32_t type, uint32_t flags, uint64_t off, uint64_t size, uint64_t al,
                    uint64_t fill = 0) {
      put(at, type, 4);
      put(at + 4, flags, 4);
      put(at + 8, off, 8);
      put(at + 16, off, 8);
      put(at + 24, off, 8);
      put(at + 32, size, 8);
      put(at + 40, size + fill, 8);
      put(at + 48, al, 8);
    };
    phdr(64, 1, 6, 0, total, 0x1000, zero_fill);
    phdr(64 + 56, 2, 6, dynamic_at, dynamic_entries * 16, 8);

    auto shdr = [&](size_t index, uint32_t name, uint32_t type, uint64_t flags, uint64_t off,
                    uint64_t size, uint64_t entsize) {
      const size_t at = sections_at + index * 64;
      put(at, name, 4);
      put(at + 4, type, 4);
      put(at + 8, flags, 8);
      put(at + 16, (flags & 2) ? off : 0, 8);
      put(at + 24, off, 8);
      put(at + 32, size, 8);
      put(at + 48, 8, 8);
      put(at + 56, entsize, 8);
    };
    // Sections with no bytes are left as SHT_NULL placeholders so readobj lists nothing there.
    if (!packed.empty()) shdr(1, 1, packed_rela ? 0x60000002 : 0x60000001, 2, packed_at, packed.size(), 1);
    if (!relr.empty()) shdr(2, 11, 19, 2, relr_at, relr.size() * 8, 8);
    shdr(3, 21, 6, 3, dynamic_at, dynamic_entries * 16, 16);
    shdr(4, 30, 3, 0, names_at, names.size(), 0);
    return f;
  }
};

}  // namespace zuvo_elf_test
