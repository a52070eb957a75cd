/*
 * Lists the fields of an APS2 packed relocation table by decoding its SLEB128 values in order,
 * recording each field's address, name and encoded length. packed_fields drives a Walker first
 * across the header (count and starting offset), then across each group. Each group's flags decide
 * which fields the whole group shares and which repeat per relocation.
 */
#include "packed_fields.h"

#include <optional>

namespace analysis_elf_test {

namespace {

class Walker {
public:
  Walker(const std::vector<uint8_t>& bytes, uint64_t address) : bytes_(bytes), address_(address) {}

  // Reads one SLEB128 value at at_: seven bits per byte, low bits first, until a byte without
  // 0x80. If the last byte has 0x40 set, the value is sign-extended, so the single byte 0x7f gives
  // -1. Bits beyond 64 are dropped. Running off the end returns nullopt and records nothing.
  std::optional<int64_t> field(const std::string& name) {
    const size_t start = at_;
    int64_t value = 0;
    unsigned shift = 0;
    while (true) {
      if (at_ >= bytes_.size()) return std::nullopt;
      const uint8_t byte = bytes_[at_++];
      if (shift < 64) value |= int64_t(byte & 0x7f) << shift;
      shift += 7;
      if (!(byte & 0x80)) {
        if (shift < 64 && (byte & 0x40)) value |= -(int64_t{1} << shift);
        break;
      }
    }
    out_.push_back({address_ + start, name, at_ - start});
    return value;
  }

  std::vector<PackedField> out_;
  // Starts just after the four magic bytes.
  size_t at_ = 4;

private:
  const std::vector<uint8_t>& bytes_;
  uint64_t address_;
};

}  // namespace

std::vector<PackedField> packed_fields(const std::vector<uint8_t>& bytes, uint64_t address) {
  if (bytes.size() < 4 || std::string(bytes.begin(), bytes.begin() + 4) != "APS2") return {};
  Walker w(bytes, address);
  w.out_.push_back({address, "format", 4});
  auto count = w.field("nb_relocs");
  // A table cut short in its header returns the fields read so far.
  if (!count || !w.field("reloc_offset")) return w.out_;
  uint64_t remaining = static_cast<uint64_t>(*count);
  while (remaining != 0) {
    auto group = w.field("group_size");
    // A group larger than the relocations left, including a negative size cast to a huge value,
    // ends the walk.
    if (!group || static_cast<uint64_t>(*group) > remaining) break;
    remaining -= static_cast<uint64_t>(*group);
    auto flags = w.field("group_flags");
    if (!flags) break;
    if ((*flags & 2) && !w.field("reloc_offset")) break;
    if ((*flags & 1) && !w.field("reloc_info")) break;
    if ((*flags & 12) == 12 && !w.field("reloc_addend")) break;
    // With offset and info both shared and no per-relocation addend (for example flags 3 or 15),
    // no per-entry fields follow.
    if ((*flags & 3) == 3 && (*flags & 12) != 8) continue;  // nothing per relocation
    for (int64_t i = 0; i < *group; ++i) {
      if (!(*flags & 2) && !w.field("reloc_offset_" + std::to_string(i))) return w.out_;
      if (!(*flags & 1) && !w.field("reloc_info_" + std::to_string(i))) return w.out_;
      if ((*flags & 12) == 8 && !w.field("reloc_addend_" + std::to_string(i))) return w.out_;
    }
  }
  return w.out_;
}

std::string sleb128_type_text(size_t size) {
  // Powers of two, and 0, give plain "sleb128"; size 3 gives "sleb128[3]".
  if ((size & (size - 1)) == 0) return "sleb128";
  return "sleb128[" + std::to_string(size) + "]";
}

}  // namespace analysis_elf_test
