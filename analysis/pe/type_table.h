#pragma once
// The PE structures the PE type builder knows, described as data: one row per structure with its
// members, plus the enumerators of the guard-flags enumeration. The builder turns a row into a
// host structure on first request.
#include <cstdint>
#include <span>
#include <string_view>

namespace analysis_plugin::pe::type_table {

// The type of one member.
enum class MemberKind : uint8_t {
  U32,    // 4-byte unsigned "uint32_t"
  U16,    // 2-byte unsigned "uint16_t"
  RVA,    // the view's named type "RVA"
  Named,  // another structure of this table, by its request name
};

struct Member {
  std::string_view name;
  MemberKind kind;
  // A bit field when `bit_width` is not 0: placed at `bit_offset` bits from the start of the
  // structure with the storage type u32. Other members are appended.
  uint8_t bit_offset = 0;
  uint8_t bit_width = 0;
  // The request name of the member's structure, for `MemberKind::Named`.
  std::string_view named = {};
};

// How a structure is defined in the view: as "_ZUVO_<name>" with the alias "ZUVO_<name>"
// (Pair), or as "ZUVO_<name>" alone (Single).
enum class Definition : uint8_t { Pair, Single };

struct StructureRow {
  std::string_view name;
  Definition definition;
  bool packed;
  // The members of this structure are first copied from this one (by request name), then
  // `members` are appended.
  std::string_view copy_members_of;
  std::span<const Member> members;
};

struct Enumerator {
  std::string_view name;
  uint64_t value;
};

// The request name of the guard-flags enumeration, which is kept in the builder's cache.
inline constexpr std::string_view GUARD_FLAGS = "IMAGE_GUARD";

// The guard-flags enumerators, in order.
std::span<const Enumerator> guard_flags();

// Every structure row, in the order the names are tried.
std::span<const StructureRow> structures();

// The row of a request name (exact, case-sensitive); null when the table has none.
const StructureRow* find_structure(std::string_view name);

}  // namespace analysis_plugin::pe::type_table
