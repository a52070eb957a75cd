#pragma once
// The core objects behind BNType, BNStructure, BNEnumeration and BNNamedTypeReference handles and
// their builders. Types and the finished objects are immutable once made: a change makes a new
// object, so a handle can be shared freely between views, functions and type libraries.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/names.h"
#include "base/object.h"
#include "binaryninjacore/types.h"

namespace bncore {

template <typename T>
struct Confident {
  T value{};
  uint8_t confidence = 0;
  bool operator==(const Confident&) const = default;
};

using ConfBool = Confident<bool>;
using ConfOffset = Confident<int64_t>;

struct ConfType {
  Rc<BNType> type;
  uint8_t confidence = 0;
};

struct Location {
  bool valid = false;
  BNVariable variable{};
};

struct Parameter {
  std::string name;
  ConfType type;
  bool default_location = false;
  Location location;
};

struct StructMember {
  std::string name;
  ConfType type;
  uint64_t offset = 0;
  uint8_t bit_position = 0;
  uint8_t bit_width = 0;
  BNMemberAccess access = NoAccess;
  BNMemberScope scope = NoScope;

  // The bits the member occupies, counted from the start of the structure.
  uint64_t bit_start() const;
  uint64_t bit_end() const;
  // The first byte after the member.
  uint64_t byte_end() const;
};

struct StructLayout {
  std::vector<StructMember> members;
  uint64_t width = 0;
  size_t alignment = 1;
  bool alignment_set = false;
  BNStructureVariant variant = StructStructureType;
  bool packed = false;
};

struct EnumMember {
  std::string name;
  uint64_t value = 0;
  bool is_default = false;
  bool operator==(const EnumMember&) const = default;
};

}  // namespace bncore

struct BNStructure : bncore::Object {
  bncore::StructLayout layout;
};

struct BNStructureBuilder : bncore::Object {
  bncore::StructLayout layout;
};

struct BNEnumeration : bncore::Object {
  std::vector<bncore::EnumMember> members;
};

struct BNEnumerationBuilder : bncore::Object {
  std::vector<bncore::EnumMember> members;
};

struct BNNamedTypeReference : bncore::Object {
  BNNamedTypeReferenceClass cls = UnknownNamedTypeClass;
  std::string id;
  bncore::Name name;
};

struct BNNamedTypeReferenceBuilder : bncore::Object {
  BNNamedTypeReferenceClass cls = UnknownNamedTypeClass;
  std::string id;
  bncore::Name name;
};

struct BNType : bncore::Object {
  BNTypeClass cls = VoidTypeClass;
  uint64_t width = 0;
  size_t alignment = 1;
  bncore::ConfBool is_signed;
  bncore::ConfBool is_const;
  bncore::ConfBool is_volatile;
  std::string alt_name;
  bncore::Name registered_name;  // the name the type was defined under in a view

  // Pointer target, array element, function return type.
  bncore::ConfType child;
  BNArchitecture* arch = nullptr;  // architectures live as long as the core
  BNReferenceType ref_type = PointerReferenceType;
  uint64_t element_count = 0;
  bncore::Rc<BNStructure> structure;
  bncore::Rc<BNEnumeration> enumeration;
  bncore::Rc<BNNamedTypeReference> named_ref;

  // Function types.
  bool return_default_location = true;
  bncore::Location return_location;
  BNCallingConvention* convention = nullptr;  // calling conventions live as long as the core
  uint8_t convention_confidence = 0;
  std::vector<bncore::Parameter> params;
  bncore::ConfBool has_varargs;
  bncore::ConfOffset stack_adjust;

  // A fresh, unshared copy (for a copy that differs in its name or qualifiers).
  bncore::Rc<BNType> clone() const;
};

namespace bncore {

inline ConfBool conf_from_c(const BNBoolWithConfidence* v) {
  return v ? ConfBool{v->value, v->confidence} : ConfBool{};
}
inline BNBoolWithConfidence conf_to_c(const ConfBool& v) { return {v.value, v.confidence}; }
inline ConfType conf_from_c(const BNTypeWithConfidence* v) {
  return v ? ConfType{Rc<BNType>::retain(v->type), v->confidence} : ConfType{};
}

// What a stored type lacks of the parts its class relies on (a structure, enumeration members, a
// named reference), as a reader reports it; null when nothing is missing.
const char* missing_class_part(const BNType& type);

// Deep value equality of types and of the objects they hold.
bool types_equal(const BNType* a, const BNType* b);
bool layouts_equal(const StructLayout& a, const StructLayout& b);

// The text of a type (see BNGetTypeString).
std::string type_string(const BNType* type, BNTokenEscapingType escaping);
// A name's text, each component that is not a plain identifier in backticks when escaping.
std::string name_string(const Name& name, BNTokenEscapingType escaping);

// A copy of `type` carrying `name` as its registered name.
Rc<BNType> with_registered_name(const Rc<BNType>& type, const Name& name);

// Heap copies for the C interface.
BNStructureMember* members_to_c(const std::vector<StructMember>& members, size_t* count);
BNEnumerationMember* enum_members_to_c(const std::vector<EnumMember>& members, size_t* count);

}  // namespace bncore
