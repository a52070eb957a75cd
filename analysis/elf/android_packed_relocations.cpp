#include "analysis/elf/android_packed_relocations.h"

#include <fmt/format.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "binaryninja/bn_stream.hpp"
#include "analysis/elf/type_builder.h"

namespace analysis_plugin::elf::analyzers {

namespace {

using TAG = ZUVO::ELF::DynamicEntry::TAG;

// Group flags of the packed format.
constexpr uint64_t kGroupedByInfo = 1;
constexpr uint64_t kGroupedByOffsetDelta = 2;
constexpr uint64_t kAddendMask = 12;
constexpr uint64_t kGroupedByAddend = 12;  // grouped by addend, with addends
constexpr uint64_t kHasAddend = 8;

// Whether the byte at file address `address` comes from the file. A table lies in the file's
// bytes; the zero fill past a segment's file data is not part of it, and a walk that went on into
// it would read empty groups (size 0, flags 0) for as long as the memory lasts, which a segment
// can make gigabytes long.
bool from_file(const ZUVO::ELF::Binary& elf, uint64_t address) {
  const ZUVO::ELF::Segment* segment = elf.segment_from_virtual_address(address);
  return segment && address - segment->virtual_address() < segment->content().size();
}

}  // namespace

AndroidPackedRelocations::~AndroidPackedRelocations() = default;

void AndroidPackedRelocations::run() {
  for (TAG tag : {TAG::ANDROID_REL, TAG::ANDROID_RELA}) {
    if (const ZUVO::ELF::DynamicEntry* entry = elf().get(tag)) process_packed(*entry);
  }
}

void AndroidPackedRelocations::process_packed(const ZUVO::ELF::DynamicEntry& entry) {
  const uint64_t start = view_address(entry.value());
  auto stream = std::make_unique<binaryninja::BNStream>(*bv_);
  stream->setpos(start);

  constexpr char kMagic[] = {'A', 'P', 'S', '2'};
  for (char expected : kMagic) {
    auto byte = stream->read<char>();
    if (!byte || *byte != expected) return;
  }
  BinaryNinja::Ref<BinaryNinja::Type> character =
      BinaryNinja::Type::IntegerType(1, BinaryNinja::Confidence<bool>(true, BinaryNinja::BN_FULL_CONFIDENCE), "char");
  define_array_at(start, character, 4, "format", false);

  // Reads one SLEB128 field and defines it under `name` at its first byte; empty when the view
  // has no more bytes for it or the field would start past the file's bytes.
  // The field types, one per encoded length (at most 10 bytes for 64 bits), shared by all fields.
  std::array<BinaryNinja::Ref<BinaryNinja::Type>, 11> field_types;
  auto read_field = [this, &stream, &field_types](const std::string& name) -> std::optional<uint64_t> {
    const uint64_t at = stream->pos();
    if (!from_file(elf(), file_address(at))) return std::nullopt;
    size_t size = 0;
    auto value = stream->read_sleb128(&size);
    if (!value) return std::nullopt;
    BinaryNinja::Ref<BinaryNinja::Type> type;
    if (size < field_types.size()) {
      if (!field_types[size]) field_types[size] = TypeBuilder::sleb128(size);
      type = field_types[size];
    } else {
      type = TypeBuilder::sleb128(size);
    }
    define_type_at(at, type, name, false);
    return *value;
  };

  // Every read that fails has run out of the view's bytes; the position does not move on a
  // failed read, so every later read would fail too: the walk ends at the first one.
  auto count = read_field("nb_relocs");
  if (!count || !read_field("reloc_offset")) return;
  uint64_t remaining = *count;
  while (remaining != 0) {
    auto group_size = read_field("group_size");
    if (!group_size || *group_size > remaining) return;
    remaining -= *group_size;
    auto flags = read_field("group_flags");
    if (!flags) return;
    const uint64_t f = *flags;
    if ((f & kGroupedByOffsetDelta) && !read_field("reloc_offset")) return;
    if ((f & kGroupedByInfo) && !read_field("reloc_info")) return;
    if ((f & kAddendMask) == kGroupedByAddend && !read_field("reloc_addend")) return;

    const bool per_offset = !(f & kGroupedByOffsetDelta);
    const bool per_info = !(f & kGroupedByInfo);
    const bool per_addend = (f & kAddendMask) == kHasAddend;
    // A group whose every field is shared has nothing per relocation to read, however large.
    if (!per_offset && !per_info && !per_addend) continue;
    for (uint64_t i = 0; i < *group_size; ++i) {
      if (per_offset && !read_field(fmt::format("reloc_offset_{}", i))) return;
      if (per_info && !read_field(fmt::format("reloc_info_{}", i))) return;
      if (per_addend && !read_field(fmt::format("reloc_addend_{}", i))) return;
    }
  }
}

}  // namespace analysis_plugin::elf::analyzers
