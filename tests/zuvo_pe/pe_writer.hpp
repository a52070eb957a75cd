#pragma once
// Writes small PE images for the cases no toolchain here produces (ARM64EC metadata, cut or
// corrupt tables). Layout: DOS header, PE header at 0x40, section table, each section's bytes
// at a 0x200-aligned file offset.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace zbtest {

class PeWriter {
public:
  struct Section {
    std::string name;
    uint32_t rva;
    std::vector<uint8_t> data;
    uint32_t virtual_size;  // 0: the size of data
    uint32_t characteristics;
  };

  PeWriter(uint16_t machine, bool pe32_plus, uint64_t imagebase = 0x180000000)
      : machine_(machine), is64_(pe32_plus), imagebase_(imagebase) {}

  // Adds a section of `size` zero bytes at `rva`; returns its index.
  size_t add_section(const std::string& name, uint32_t rva, uint32_t size,
                     uint32_t characteristics = 0x40000040) {
    sections_.push_back({name, rva, std::vector<uint8_t>(size, 0), 0, characteristics});
    return sections_.size() - 1;
  }
  void set_virtual_size(size_t section, uint32_t size) { sections_[section].virtual_size = size; }
  void set_directory(unsigned index, uint32_t rva, uint32_t size) { dirs_[index] = {rva, size}; }
  void set_entry(uint32_t rva) { entry_ = rva; }

  // Writes a little-endian value at an RVA inside one of the sections.
  template <typename T>
  void put(uint32_t rva, T value) {
    for (auto& s : sections_) {
      if (rva >= s.rva && rva + sizeof(T) <= s.rva + s.data.size()) {
        std::memcpy(s.data.data() + (rva - s.rva), &value, sizeof(T));
        return;
      }
    }
    throw std::runtime_error("PeWriter::put outside every section");
  }
  void put_bytes(uint32_t rva, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) put<uint8_t>(static_cast<uint32_t>(rva + i), bytes[i]);
  }
  void put_string(uint32_t rva, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) put<uint8_t>(static_cast<uint32_t>(rva + i), uint8_t(text[i]));
    put<uint8_t>(static_cast<uint32_t>(rva + text.size()), 0);
  }

  uint64_t imagebase() const { return imagebase_; }
  // File offset at which section `index`'s bytes will be written.
  uint32_t file_offset_of(size_t index) const {
    uint32_t off = kHeadersSize;
    for (size_t i = 0; i < index; ++i) off += align(static_cast<uint32_t>(sections_[i].data.size()));
    return off;
  }

  std::vector<uint8_t> build() const {
    std::vector<uint8_t> out(kHeadersSize, 0);
    auto w16 = [&](size_t at, uint16_t v) { std::memcpy(out.data() + at, &v, 2); };
    auto w32 = [&](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
    auto w64 = [&](size_t at, uint64_t v) { std::memcpy(out.data() + at, &v, 8); };
    w16(0, 0x5A4D);
    w32(0x3C, 0x40);
    w32(0x40, 0x00004550);
    const size_t coff = 0x44;
    const uint16_t opt_size = is64_ ? 240 : 224;
    w16(coff, machine_);
    w16(coff + 2, static_cast<uint16_t>(sections_.size()));
    w16(coff + 16, opt_size);
    w16(coff + 18, 0x2022);
    const size_t o = coff + 20;
    w16(o, is64_ ? 0x20b : 0x10b);
    w32(o + 16, entry_);
    size_t p = o + 24;
    if (is64_) {
      w64(p, imagebase_);
    } else {
      w32(p + 4, static_cast<uint32_t>(imagebase_));
    }
    p += 8;
    w32(p, 0x1000);      // section alignment
    w32(p + 4, 0x200);   // file alignment
    uint32_t image_size = 0x1000;
    for (const auto& s : sections_) image_size = std::max<uint32_t>(image_size, s.rva + size_of(s));
    w32(p + 24, (image_size + 0xFFF) & ~0xFFFu);
    w32(p + 28, kHeadersSize);
    p += 40 + (is64_ ? 32 : 16);
    w32(p + 4, 16);  // NumberOfRvaAndSize
    p += 8;
    for (unsigned i = 0; i < 16; ++i) {
      w32(p + i * 8, dirs_[i].rva);
      w32(p + i * 8 + 4, dirs_[i].size);
    }
    size_t table = o + opt_size;
    for (size_t i = 0; i < sections_.size(); ++i) {
      const auto& s = sections_[i];
      const size_t at = table + i * 40;
      std::memcpy(out.data() + at, s.name.data(), std::min<size_t>(8, s.name.size()));
      w32(at + 8, size_of(s));
      w32(at + 12, s.rva);
      w32(at + 16, static_cast<uint32_t>(s.data.size()));
      w32(at + 20, file_offset_of(i));
      w32(at + 36, s.characteristics);
    }
    for (size_t i = 0; i < sections_.size(); ++i) {
      std::vector<uint8_t> bytes = sections_[i].data;
      bytes.resize(align(static_cast<uint32_t>(bytes.size())), 0);
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
  }

private:
  static constexpr uint32_t kHeadersSize = 0x400;
  static uint32_t align(uint32_t v) { return (v + 0x1FF) & ~0x1FFu; }
  static uint32_t size_of(const Section& s) {
    return s.virtual_size ? s.virtual_size : static_cast<uint32_t>(s.data.size());
  }
  struct Dir {
    uint32_t rva = 0, size = 0;
  };
  uint16_t machine_;
  bool is64_;
  uint64_t imagebase_;
  uint32_t entry_ = 0;
  std::vector<Section> sections_;
  Dir dirs_[16];
};

}  // namespace zbtest
