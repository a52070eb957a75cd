// Structures and their builder: member layout, bit fields and packing.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "base/guard.h"
#include "base/strings.h"
#include "types/type.h"

using namespace bncore;

namespace bncore {

namespace {
// Offsets and widths may come from files: positions saturate instead of wrapping around.
uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t sat_bits(uint64_t bytes) { return bytes > UINT64_MAX / 8 ? UINT64_MAX : bytes * 8; }
}  // namespace

uint64_t StructMember::bit_start() const { return sat_add(sat_bits(offset), bit_position); }

uint64_t StructMember::bit_end() const {
  if (bit_width) return sat_add(bit_start(), bit_width);
  return sat_bits(sat_add(offset, type.type ? type.type->width : 0));
}

uint64_t StructMember::byte_end() const { return sat_add(bit_end(), 7) / 8; }

BNStructureMember* members_to_c(const std::vector<StructMember>& members, size_t* count) {
  if (count) *count = 0;
  auto* out = static_cast<BNStructureMember*>(std::calloc(members.size() + 1, sizeof(BNStructureMember)));
  if (!out) throw std::bad_alloc();
  for (size_t i = 0; i < members.size(); ++i) {
    const auto& m = members[i];
    out[i].type = m.type.type.share();
    out[i].typeConfidence = m.type.confidence;
    out[i].name = alloc_string(m.name);
    out[i].offset = m.offset;
    out[i].bitPosition = m.bit_position;
    out[i].bitWidth = m.bit_width;
    out[i].access = m.access;
    out[i].scope = m.scope;
  }
  if (count) *count = members.size();
  return out;
}

}  // namespace bncore

namespace {

uint64_t align_up(uint64_t value, size_t alignment) {
  if (alignment <= 1) return value;
  uint64_t rem = value % alignment;
  return rem ? sat_add(value, alignment - rem) : value;
}

size_t member_alignment(const StructMember& m) { return m.type.type ? m.type.type->alignment : 1; }

// Keeps the derived sizes in step with a newly placed member.
void grow_for(StructLayout& layout, const StructMember& m) {
  layout.width = std::max(layout.width, m.byte_end());
  if (!layout.packed && !layout.alignment_set)
    layout.alignment = std::max(layout.alignment, member_alignment(m));
}

void insert_member(StructLayout& layout, StructMember m) {
  // After every member that starts at or before the new one: members sharing a start keep the
  // order in which they were added (union members, for instance).
  auto at = std::upper_bound(layout.members.begin(), layout.members.end(), m.bit_start(),
                             [](uint64_t start, const StructMember& x) { return start < x.bit_start(); });
  grow_for(layout, m);
  layout.members.insert(at, std::move(m));
}

void append_member(StructLayout& layout, StructMember m) {
  if (layout.variant == UnionStructureType) {
    m.offset = 0;
  } else {
    m.offset = layout.packed ? layout.width : align_up(layout.width, member_alignment(m));
  }
  insert_member(layout, std::move(m));
}

void place_member(StructLayout& layout, StructMember m, bool overwrite) {
  if (overwrite) {
    uint64_t start = m.bit_start();
    uint64_t end = std::max(m.bit_end(), sat_add(start, 1));  // a zero-sized member still claims its spot
    std::erase_if(layout.members, [&](const StructMember& x) {
      uint64_t xs = x.bit_start();
      uint64_t xe = std::max(x.bit_end(), sat_add(xs, 1));
      return xs < end && start < xe;
    });
  }
  insert_member(layout, std::move(m));
}

// Alignment and width after a change of packing: recomputed from the members.
void relayout(StructLayout& layout) {
  if (!layout.alignment_set) {
    layout.alignment = 1;
    if (!layout.packed)
      for (const auto& m : layout.members) layout.alignment = std::max(layout.alignment, member_alignment(m));
  }
}

StructMember member_from_c(const BNTypeWithConfidence* type, const char* name, BNMemberAccess access,
                           BNMemberScope scope) {
  StructMember m;
  m.type = conf_from_c(type);
  m.name = from_c(name);
  m.access = access;
  m.scope = scope;
  return m;
}

}  // namespace

extern "C" {

BNStructureBuilder* BNCreateStructureBuilder(void) { return BN_GUARD(new BNStructureBuilder(), nullptr); }

BNStructureBuilder* BNCreateStructureBuilderWithOptions(BNStructureVariant type, bool packed) {
  return BN_GUARD((
      [&] {
        auto* b = new BNStructureBuilder();
        b->layout.variant = type;
        b->layout.packed = packed;
        return b;
      }()),
      nullptr);
}

BNStructureBuilder* BNCreateStructureBuilderFromStructure(BNStructure* s) {
  return BN_GUARD((
      [&] {
        auto* b = new BNStructureBuilder();
        if (s) b->layout = s->layout;
        return b;
      }()),
      nullptr);
}

void BNFreeStructureBuilder(BNStructureBuilder* builder) {
  if (builder) builder->release();
}

void BNSetStructureBuilderPacked(BNStructureBuilder* builder, bool packed) {
  if (!builder) return;
  builder->layout.packed = packed;
  relayout(builder->layout);
}

bool BNIsStructureBuilderPacked(BNStructureBuilder* builder) { return builder && builder->layout.packed; }

void BNSetStructureBuilderType(BNStructureBuilder* builder, BNStructureVariant type) {
  if (builder) builder->layout.variant = type;
}

BNStructureVariant BNGetStructureBuilderType(BNStructureBuilder* builder) {
  return builder ? builder->layout.variant : StructStructureType;
}

void BNSetStructureBuilderWidth(BNStructureBuilder* builder, uint64_t width) {
  if (builder) builder->layout.width = width;
}

uint64_t BNGetStructureBuilderWidth(BNStructureBuilder* builder) { return builder ? builder->layout.width : 0; }

void BNSetStructureBuilderAlignment(BNStructureBuilder* builder, size_t align) {
  if (!builder) return;
  builder->layout.alignment = std::max<size_t>(align, 1);
  builder->layout.alignment_set = true;
}

size_t BNGetStructureBuilderAlignment(BNStructureBuilder* builder) {
  return builder ? builder->layout.alignment : 1;
}

void BNAddStructureBuilderMember(BNStructureBuilder* builder, const BNTypeWithConfidence* type,
                                 const char* name, BNMemberAccess access, BNMemberScope scope) {
  if (!builder) return;
  BN_GUARD((append_member(builder->layout, member_from_c(type, name, access, scope)), true), false);
}

void BNAddStructureBuilderMemberAtOffset(BNStructureBuilder* builder, const BNTypeWithConfidence* type,
                                         const char* name, uint64_t offset, bool overwriteExisting,
                                         BNMemberAccess access, BNMemberScope scope, uint8_t bitPosition,
                                         uint8_t bitWidth) {
  if (!builder) return;
  BN_GUARD((
      [&] {
        StructMember m = member_from_c(type, name, access, scope);
        // A bit position past the byte is folded into the offset, so a member has one spelling.
        m.offset = sat_add(offset, bitPosition / 8);
        m.bit_position = bitPosition % 8;
        m.bit_width = bitWidth;
        place_member(builder->layout, std::move(m), overwriteExisting);
        return true;
      }()),
      false);
}

void BNRemoveStructureBuilderMember(BNStructureBuilder* builder, size_t index) {
  if (!builder || index >= builder->layout.members.size()) return;
  builder->layout.members.erase(builder->layout.members.begin() + static_cast<std::ptrdiff_t>(index));
  relayout(builder->layout);
}

BNStructureMember* BNGetStructureBuilderMembers(BNStructureBuilder* builder, size_t* count) {
  if (count) *count = 0;
  if (!builder) return nullptr;
  return BN_GUARD(members_to_c(builder->layout.members, count), nullptr);
}

BNStructure* BNFinalizeStructureBuilder(BNStructureBuilder* builder) {
  if (!builder) return nullptr;
  return BN_GUARD((
      [&] {
        auto* s = new BNStructure();
        s->layout = builder->layout;
        return s;
      }()),
      nullptr);
}

BNStructure* BNNewStructureReference(BNStructure* s) {
  if (s) s->add_ref();
  return s;
}

void BNFreeStructure(BNStructure* s) {
  if (s) s->release();
}

BNStructureMember* BNGetStructureMembers(BNStructure* s, size_t* count) {
  if (count) *count = 0;
  if (!s) return nullptr;
  return BN_GUARD(members_to_c(s->layout.members, count), nullptr);
}

void BNFreeStructureMemberList(BNStructureMember* members, size_t count) {
  if (!members) return;
  for (size_t i = 0; i < count; ++i) {
    BNFreeType(members[i].type);
    BNFreeString(members[i].name);
  }
  std::free(members);
}

uint64_t BNGetStructureWidth(BNStructure* s) { return s ? s->layout.width : 0; }
size_t BNGetStructureAlignment(BNStructure* s) { return s ? s->layout.alignment : 1; }
BNStructureVariant BNGetStructureType(BNStructure* s) { return s ? s->layout.variant : StructStructureType; }
bool BNIsStructurePacked(BNStructure* s) { return s && s->layout.packed; }

}  // extern "C"
