// ELF: header, the sections' bytes, the section-name table, then the section headers.
#include <string>

#include "dwarf/byte_buffer.hpp"
#include "dwarf/containers.hpp"

namespace ZUVO::dwarf::detail {
namespace {

constexpr uint16_t ET_EXEC = 2;
constexpr uint32_t SHT_PROGBITS = 1;
constexpr uint32_t SHT_STRTAB = 3;
constexpr uint64_t SHF_MERGE = 0x10;
constexpr uint64_t SHF_STRINGS = 0x20;
constexpr uint32_t EF_ARM_EABI_VER5 = 0x05000000;

struct SectionHeader {
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t flags = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t align = 1;
  uint64_t entsize = 0;
};

}  // namespace

FileImage elf_file(const ArchInfo& arch, const std::vector<Section>& sections) {
  const bool wide = arch.address_size == 8;
  const size_t header_size = wide ? 64 : 52;
  const size_t section_header_size = wide ? 64 : 40;
  // The word-sized fields of the headers.
  auto word = [wide](ByteBuffer& out, uint64_t v) { out.sized(v, wide ? 8 : 4); };

  // Layout: the file header, the sections' bytes, the section-name table, padding to 8, then the
  // section headers.
  uint64_t at = header_size;
  std::vector<SectionHeader> headers(1);  // index 0 is the null section
  std::string names(1, '\0');
  auto add_name = [&names](const std::string& name) {
    const auto offset = static_cast<uint32_t>(names.size());
    names += name;
    names.push_back('\0');
    return offset;
  };
  for (const Section& section : sections) {
    SectionHeader header;
    header.name = add_name(section.name);
    header.type = SHT_PROGBITS;
    if (section.name == ".debug_str") {
      header.flags = SHF_MERGE | SHF_STRINGS;
      header.entsize = 1;
    }
    header.offset = at;
    header.size = section.data.size();
    at += section.data.size();
    headers.push_back(header);
  }
  SectionHeader strtab;
  strtab.name = add_name(".shstrtab");
  strtab.type = SHT_STRTAB;
  strtab.offset = at;
  strtab.size = names.size();
  at += names.size();
  headers.push_back(strtab);
  const uint64_t padding = (8 - at % 8) % 8;
  const uint64_t section_headers_at = at + padding;

  ByteBuffer tail;
  tail.append(names);
  tail.zeros(padding);
  for (const SectionHeader& h : headers) {
    tail.u32(h.name);
    tail.u32(h.type);
    word(tail, h.flags);
    word(tail, 0);  // address: the sections are not loaded
    word(tail, h.offset);
    word(tail, h.size);
    tail.u32(0);  // link
    tail.u32(0);  // info
    word(tail, h.align);
    word(tail, h.entsize);
  }

  ByteBuffer header;
  header.append(std::string_view("\x7f" "ELF", 4));
  header.u8(wide ? 2 : 1);  // class
  header.u8(1);             // little-endian
  header.u8(1);             // version
  header.zeros(9);          // OS ABI, ABI version, padding
  header.u16(ET_EXEC);
  header.u16(arch.elf_machine);
  header.u32(1);
  word(header, 0);  // entry
  word(header, 0);  // program headers: none
  word(header, section_headers_at);
  header.u32(arch.arch == Editor::ARCH::ARMV7 ? EF_ARM_EABI_VER5 : 0);
  header.u16(static_cast<uint16_t>(header_size));
  header.u16(0);  // program header entry size
  header.u16(0);  // program header count
  header.u16(static_cast<uint16_t>(section_header_size));
  header.u16(static_cast<uint16_t>(headers.size()));
  header.u16(static_cast<uint16_t>(headers.size() - 1));  // the names are the last section

  FileImage file;
  file.add(std::move(header));
  for (const Section& section : sections) file.add(section.data);
  file.add(std::move(tail));
  return file;
}

}  // namespace ZUVO::dwarf::detail
