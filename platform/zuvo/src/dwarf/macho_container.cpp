// Mach-O: the header, a UUID, and one __DWARF segment holding the DWARF sections, which is the
// layout of the DWARF file inside a dSYM bundle.
#include <algorithm>
#include <array>
#include <string>

#include "dwarf/byte_buffer.hpp"
#include "dwarf/containers.hpp"

namespace ZUVO::dwarf::detail {
namespace {

// The two magic words select the 32- or 64-bit header layout, and MH_DSYM sets the file type to a
// dSYM companion.
constexpr uint32_t MH_MAGIC = 0xfeedface;
constexpr uint32_t MH_MAGIC_64 = 0xfeedfacf;
constexpr uint32_t MH_DSYM = 0xa;
constexpr uint32_t LC_SEGMENT = 0x1;
constexpr uint32_t LC_SEGMENT_64 = 0x19;
constexpr uint32_t LC_UUID = 0x1b;
constexpr uint32_t S_ATTR_DEBUG = 0x02000000;
// The section data starts on a 16-byte boundary after the load commands.
constexpr size_t kDataAlignment = 16;

// "__debug_info" for ".debug_info".
std::string macho_name(const std::string& name) { return "__" + name.substr(1); }

// A UUID derived from the contents, so the same debug information gets the same UUID.
std::array<uint8_t, 16> content_uuid(const std::vector<Section>& sections) {
  // Two running hashes with different starting values. Each byte is xored in and multiplied, and
  // the second also adds 1 so the halves diverge.
  uint64_t h1 = 0xcbf29ce484222325ull, h2 = 0x84222325cbf29ce4ull;
  for (const Section& section : sections)
    for (uint8_t byte : section.data) {
      h1 = (h1 ^ byte) * 0x100000001b3ull;
      h2 = (h2 ^ byte) * 0x100000001b3ull + 1;
    }
  std::array<uint8_t, 16> uuid{};
  for (size_t i = 0; i < 8; ++i) {
    uuid[i] = static_cast<uint8_t>(h1 >> (8 * i));
    uuid[8 + i] = static_cast<uint8_t>(h2 >> (8 * i));
  }
  // Sets the version nibble to 4 and the top variant bits to 10, as RFC 4122 lays out, so readers
  // accept it as a UUID.
  uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0f) | 0x40);  // version 4 layout
  uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3f) | 0x80);
  return uuid;
}

}  // namespace

// Writes all headers and load commands into one buffer padded to the data offset. It then appends
// the sections by reference, in the same order their headers list them.
FileImage macho_file(const ArchInfo& arch, const std::vector<Section>& sections) {
  const bool wide = arch.address_size == 8;
  const size_t header_size = wide ? 32 : 28;
  const size_t segment_size = wide ? 72 : 56;
  const size_t section_size = wide ? 80 : 68;
  auto word = [wide](ByteBuffer& out, uint64_t v) { out.sized(v, wide ? 8 : 4); };

  const size_t uuid_size = 24;
  // Example for 32 bits with 4 sections: 28 + 24 + 56 + 4 × 68 = 380, rounded up to a data offset
  // of 384.
  const size_t commands_size = uuid_size + segment_size + section_size * sections.size();
  size_t data_at = header_size + commands_size;
  data_at = (data_at + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
  const uint64_t data_bytes = data_size(sections);

  ByteBuffer out;
  out.reserve(data_at);
  out.u32(wide ? MH_MAGIC_64 : MH_MAGIC);
  out.u32(arch.macho_cpu_type);
  out.u32(arch.macho_cpu_subtype);
  out.u32(MH_DSYM);
  // Exactly two load commands, the UUID and the single segment, matching commands_size.
  out.u32(2);  // commands
  out.u32(static_cast<uint32_t>(commands_size));
  out.u32(0);  // flags
  // The 64-bit header has an extra reserved word.
  if (wide) out.u32(0);

  out.u32(LC_UUID);
  out.u32(static_cast<uint32_t>(uuid_size));
  for (uint8_t byte : content_uuid(sections)) out.u8(byte);

  out.u32(wide ? LC_SEGMENT_64 : LC_SEGMENT);
  // The segment command's size includes the section headers that follow it.
  out.u32(static_cast<uint32_t>(segment_size + section_size * sections.size()));
  out.fixed_text("__DWARF", 16);
  word(out, 0);          // vmaddr
  // The segment covers all section bytes back to back, with no gaps between sections.
  word(out, data_bytes);  // vmsize
  word(out, data_at);    // fileoff
  word(out, data_bytes);  // filesize
  out.u32(7);            // maxprot
  out.u32(3);            // initprot
  out.u32(static_cast<uint32_t>(sections.size()));
  out.u32(0);

  uint64_t offset = 0;
  for (const Section& section : sections) {
    out.fixed_text(macho_name(section.name), 16);
    out.fixed_text("__DWARF", 16);
    // Section addresses are offsets inside the segment, mirroring their file offsets minus
    // data_at.
    word(out, offset);               // addr
    word(out, section.data.size());  // size
    // A 32-bit file offset, which still fits because each section is capped at the 32-bit DWARF
    // limit.
    out.u32(static_cast<uint32_t>(data_at + offset));
    out.u32(0);  // alignment 2^0
    out.u32(0);  // relocations
    out.u32(0);
    out.u32(S_ATTR_DEBUG);
    out.u32(0);
    out.u32(0);
    if (wide) out.u32(0);
    offset += section.data.size();
  }

  // Pads from the end of the commands up to the aligned data offset.
  out.zeros(data_at - out.size());
  FileImage file;
  file.add(std::move(out));
  // Appends the section bytes by reference, in the same order as their headers, so offsets match.
  for (const Section& section : sections) file.add(section.data);
  return file;
}

}  // namespace ZUVO::dwarf::detail
