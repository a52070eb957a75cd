// PE: a DOS header, the PE headers, one section per DWARF section (its long name in the COFF
// string table, as linkers for GNU-style Windows targets do), an empty symbol table and the
// string table.
#include <algorithm>
#include <string>

#include "dwarf/byte_buffer.hpp"
#include "dwarf/containers.hpp"

namespace ZUVO::dwarf::detail {
namespace {

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kPeHeaderAt = 0x40;
constexpr uint16_t IMAGE_FILE_EXECUTABLE_IMAGE = 0x0002;
constexpr uint16_t IMAGE_FILE_LARGE_ADDRESS_AWARE = 0x0020;
constexpr uint16_t IMAGE_FILE_32BIT_MACHINE = 0x0100;
constexpr uint32_t IMAGE_SCN_CNT_INITIALIZED_DATA = 0x00000040;
constexpr uint32_t IMAGE_SCN_MEM_DISCARDABLE = 0x02000000;
constexpr uint32_t IMAGE_SCN_MEM_READ = 0x40000000;
constexpr uint16_t IMAGE_SUBSYSTEM_WINDOWS_CUI = 3;
constexpr uint32_t kDataDirectories = 16;

uint64_t align_up(uint64_t v, uint64_t alignment) { return (v + alignment - 1) / alignment * alignment; }

}  // namespace

FileImage pe_file(const ArchInfo& arch, const std::vector<Section>& sections) {
  const bool wide = arch.address_size == 8;
  const uint32_t optional_size = (wide ? 112 : 96) + kDataDirectories * 8;
  const uint64_t image_base = wide ? 0x140000000ull : 0x400000ull;
  auto word = [wide](ByteBuffer& out, uint64_t v) { out.sized(v, wide ? 8 : 4); };

  const uint64_t headers_end = kPeHeaderAt + 4 + 20 + optional_size + 40 * sections.size();
  const uint64_t headers_size = align_up(headers_end, kFileAlignment);

  // Layout: raw data of each section file-aligned, addresses section-aligned.
  struct Placement {
    uint32_t rva, raw_at, raw_size;
  };
  std::vector<Placement> placements;
  uint64_t raw_at = headers_size, rva = align_up(headers_size, kSectionAlignment);
  for (const Section& section : sections) {
    const uint64_t raw_size = align_up(section.data.size(), kFileAlignment);
    placements.push_back({static_cast<uint32_t>(rva), static_cast<uint32_t>(raw_at), static_cast<uint32_t>(raw_size)});
    raw_at += raw_size;
    rva += align_up(std::max<uint64_t>(section.data.size(), 1), kSectionAlignment);
  }
  const uint64_t symbols_at = raw_at;
  const uint64_t image_size = rva;

  std::string strings;  // the COFF string table after its 4-byte size
  auto long_name = [&strings](const std::string& name) {
    const auto at = 4 + strings.size();
    strings += name;
    strings.push_back('\0');
    std::string reference(1, '/');
    reference += std::to_string(at);
    return reference;
  };

  ByteBuffer out;
  out.reserve(headers_size);
  out.append(std::string_view("MZ", 2));
  out.zeros(0x3c - 2);
  out.u32(kPeHeaderAt);
  out.append(std::string_view("PE\0\0", 4));

  out.u16(arch.pe_machine);
  out.u16(static_cast<uint16_t>(sections.size()));
  out.u32(0);  // time stamp: the same input gives the same file
  out.u32(static_cast<uint32_t>(symbols_at));
  out.u32(0);  // symbols
  out.u16(static_cast<uint16_t>(optional_size));
  out.u16(static_cast<uint16_t>(IMAGE_FILE_EXECUTABLE_IMAGE |
                                (wide ? IMAGE_FILE_LARGE_ADDRESS_AWARE : IMAGE_FILE_32BIT_MACHINE)));

  uint64_t data_size = 0;
  for (const Placement& p : placements) data_size += p.raw_size;
  out.u16(wide ? 0x20b : 0x10b);
  out.u8(14);  // linker version
  out.u8(0);
  out.u32(0);  // size of code
  out.u32(static_cast<uint32_t>(data_size));
  out.u32(0);  // uninitialised data
  out.u32(0);  // entry point
  out.u32(0);  // base of code
  if (!wide) out.u32(0);  // base of data
  word(out, image_base);
  out.u32(kSectionAlignment);
  out.u32(kFileAlignment);
  out.u16(6), out.u16(0);  // operating system version
  out.u16(0), out.u16(0);  // image version
  out.u16(6), out.u16(0);  // subsystem version
  out.u32(0);
  out.u32(static_cast<uint32_t>(image_size));
  out.u32(static_cast<uint32_t>(headers_size));
  out.u32(0);  // checksum
  out.u16(IMAGE_SUBSYSTEM_WINDOWS_CUI);
  out.u16(0);  // DLL characteristics
  word(out, 0x100000);  // stack reserve
  word(out, 0x1000);    // stack commit
  word(out, 0x100000);  // heap reserve
  word(out, 0x1000);    // heap commit
  out.u32(0);
  out.u32(kDataDirectories);
  out.zeros(kDataDirectories * 8);

  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& section = sections[i];
    out.fixed_text(section.name.size() > 8 ? long_name(section.name) : section.name, 8);
    out.u32(static_cast<uint32_t>(section.data.size()));  // virtual size
    out.u32(placements[i].rva);
    out.u32(placements[i].raw_size);
    out.u32(placements[i].raw_at);
    out.u32(0);  // relocations
    out.u32(0);  // line numbers
    out.u16(0);
    out.u16(0);
    out.u32(IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_DISCARDABLE | IMAGE_SCN_MEM_READ);
  }
  out.zeros(headers_size - out.size());

  FileImage file;
  file.add(std::move(out));
  for (size_t i = 0; i < sections.size(); ++i) {
    file.add(sections[i].data);
    ByteBuffer padding;
    padding.zeros(placements[i].raw_size - sections[i].data.size());
    file.add(std::move(padding));
  }
  ByteBuffer string_table;
  string_table.u32(static_cast<uint32_t>(4 + strings.size()));
  string_table.append(strings);
  file.add(std::move(string_table));
  return file;
}

}  // namespace ZUVO::dwarf::detail
