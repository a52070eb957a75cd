/*
 * Builds the PE-specific types on top of the base type builder, with the type table as data. A
 * get_or_create request first tries the base lookup (view, then cache). On a miss it either builds
 * the guard-flags enumeration, which is kept only in the cache, or turns a table row into a
 * structure defined in the view. Rows that copy members or name other rows call get_or_create
 * again, so the structures they depend on are defined first.
 */
#include "analysis/pe/type_builder.h"

#include "analysis/pe/type_table.h"

namespace analysis_plugin::pe {

using BinaryNinja::Confidence;
using BinaryNinja::Ref;
using BinaryNinja::Type;

namespace {

constexpr uint8_t FULL = BinaryNinja::BN_FULL_CONFIDENCE;
constexpr const char* RVA_NAME = "RVA";

}  // namespace

TypeBuilder::~TypeBuilder() = default;

std::string TypeBuilder::default_type_src() const { return "zuvo-pe"; }

Ref<Type> TypeBuilder::RVA() {
  const BinaryNinja::QualifiedName name(RVA_NAME);
  // An "RVA" already in the view is reused as is, so later calls never redefine it.
  if (Ref<Type> existing = bv_.GetTypeByName(name)) return existing;
  const std::string id = Type::GenerateAutoTypeId(default_type_src(), name);
  bv_.DefineType(id, name, Type::IntegerType(4, Confidence<bool>(false, FULL), RVA_NAME));
  // The view's stored copy is returned rather than the built type, which matches what the lookup
  // above returns on every later call.
  return bv_.GetTypeByName(name);
}

Ref<Type> TypeBuilder::get_or_create(const std::string& name) {
  if (Ref<Type> existing = get(name)) return existing;

  Ref<BinaryNinja::Architecture> arch = bv_.GetDefaultArchitecture();
  // Checked before the table, because the table has no row of this name.
  if (name == type_table::GUARD_FLAGS) return create_guard_flags(arch.GetPtr());
  if (const type_table::StructureRow* row = type_table::find_structure(name)) {
    return create_structure(*row);
  }
  // Null for an unknown name; create_structure turns that into void for a member.
  return nullptr;
}

Ref<Type> TypeBuilder::create_guard_flags(BinaryNinja::Architecture* arch) {
  BinaryNinja::EnumerationBuilder builder;
  for (const type_table::Enumerator& e : type_table::guard_flags()) {
    builder.AddMemberWithValue(std::string(e.name), e.value);
  }
  Ref<BinaryNinja::Enumeration> enumeration = builder.Finalize();
  Ref<Type> type = Type::EnumerationType(arch, enumeration, 4, Confidence<bool>(false, FULL));
  // An entry already in the cache is kept.
  auto [it, inserted] = cache_.try_emplace(format_type(std::string(type_table::GUARD_FLAGS)), type);
  (void)inserted;
  // If the cache already held this key, that entry is returned and the new enumeration is dropped.
  return it->second;
}

Ref<Type> TypeBuilder::create_structure(const type_table::StructureRow& row) {
  BinaryNinja::StructureBuilder builder;
  if (row.packed) builder.SetPacked(true);

  if (!row.copy_members_of.empty()) {
    // Defines the copied structure first when the view lacks it; every member there is a whole
    // word, so appending them again gives the same layout.
    Ref<Type> source = get_or_create(std::string(row.copy_members_of));
    Ref<BinaryNinja::Structure> structure =
        source ? get_as<BinaryNinja::Structure>(source) : Ref<BinaryNinja::Structure>();
    if (structure) {
      for (const BinaryNinja::StructureMember& m : structure->GetMembers()) {
        builder.AddMember(Confidence<Ref<Type>>(m.type, m.typeConfidence), m.name, m.access,
                          m.scope);
      }
    }
  }

  for (const type_table::Member& m : row.members) {
    Ref<Type> type;
    switch (m.kind) {
      case type_table::MemberKind::U32: type = u32(); break;
      case type_table::MemberKind::U16: type = u16(); break;
      case type_table::MemberKind::RVA: type = RVA(); break;
      case type_table::MemberKind::Named: type = get_or_create(std::string(m.named)); break;
    }
    // A Named member whose structure is unknown becomes void rather than a member with no type.
    if (!type) type = Type::VoidType();
    // Example: the xdata row's EpilogCount has offset 22 and width 5, so it occupies bits 22 to 26
    // of the first word.
    if (m.bit_width != 0) {
      builder.AddMemberAtBitOffset(Confidence<Ref<Type>>(type, FULL), std::string(m.name),
                                   m.bit_offset, m.bit_width, true);
    } else {
      builder.AddMember(Confidence<Ref<Type>>(type, FULL), std::string(m.name));
    }
  }

  Ref<BinaryNinja::Structure> structure = builder.Finalize();
  const std::string name = format_type(std::string(row.name));
  // Pair example: "IMAGE_ARM64EC_METADATA_V1" is defined as "_ZUVO_IMAGE_ARM64EC_METADATA_V1", and
  // the alias "ZUVO_IMAGE_ARM64EC_METADATA_V1" is returned, which is the name get() finds on later
  // requests.
  if (row.definition == type_table::Definition::Pair) return create_struct(*structure, "_" + name, name);
  return create_struct(*structure, name, std::nullopt);
}

}  // namespace analysis_plugin::pe
