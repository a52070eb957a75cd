/*
 * Implements the base type builder shared by the format analyzers. Lookups go through get, which
 * tries the view under the "ZUVO_"-prefixed name and then the cache. create_struct defines a
 * structure, and optionally a named-reference alias, in the view and returns the view's stored
 * copy; get_as walks such aliases back to their structure. The primitive and pointer helpers build
 * a new type on each call and neither define nor cache it.
 */
#include "analysis/type_builder.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace analysis_plugin {

using BinaryNinja::Architecture;
using BinaryNinja::CallingConvention;
using BinaryNinja::Confidence;
using BinaryNinja::Platform;
using BinaryNinja::QualifiedName;
using BinaryNinja::Ref;
using BinaryNinja::Type;

namespace {

// A qualified name of one component; the empty text gives the empty name.
QualifiedName single_name(const std::string& name) {
  return name.empty() ? QualifiedName() : QualifiedName(std::vector<std::string>{name});
}

// Wraps a handle returned by the core API in a Ref; a null handle gives an empty Ref, so callers
// can test the result like any other.
Ref<Type> adopt(BNType* type) { return type ? Ref<Type>(new Type(type)) : Ref<Type>(); }

}  // namespace

TypeBuilder::TypeBuilder(BinaryNinja::BinaryView& bv) : bv_(bv) { cache_.max_load_factor(1.0f); }

TypeBuilder::~TypeBuilder() = default;

std::string TypeBuilder::default_type_src() const { return "zuvo"; }

// Every name is unknown to the base; subclasses answer from their own tables.
Ref<Type> TypeBuilder::get_or_create(const std::string&) { return nullptr; }

Ref<Type> TypeBuilder::get(const std::string& name) {
  // Example: "IMAGE_GUARD" is looked up as "ZUVO_IMAGE_GUARD" in the view, then under that key in
  // the cache, then under "IMAGE_GUARD" itself.
  const std::string prefixed = format_type(name);
  if (Ref<Type> type = bv_.GetTypeByName(single_name(prefixed))) return type;
  if (auto it = cache_.find(prefixed); it != cache_.end()) return it->second;
  if (auto it = cache_.find(name); it != cache_.end()) return it->second;
  return nullptr;
}

Ref<Type> TypeBuilder::create_struct(BinaryNinja::Structure& structure, const std::string& name,
                                     std::optional<std::string> alias) {
  Ref<Type> type = adopt(BNCreateStructureType(structure.GetObject()));
  const std::string src = default_type_src();
  const QualifiedName struct_name = single_name(name);
  const std::string id = Type::GenerateAutoTypeId(src, struct_name);
  bv_.DefineType(id, struct_name, type);
  // The view keeps its own copy, which carries the registered name; handing that copy out types
  // the first use of a structure exactly like every later one, which finds it in the view.
  if (!alias) return registered(id, type);

  const QualifiedName alias_name = single_name(*alias);
  const std::string alias_id = Type::GenerateAutoTypeId(src, alias_name);
  // The alias is a named reference that carries the structure's id and name, so it refers to the
  // structure defined above; get_as follows the same id back.
  BNNamedTypeReferenceBuilder* builder = BNCreateNamedTypeBuilder(UnknownNamedTypeClass, "", nullptr);
  BNSetNamedTypeReferenceBuilderTypeId(builder, id.c_str());
  BNQualifiedName c_name = struct_name.GetAPIObject();
  BNSetNamedTypeReferenceBuilderName(builder, &c_name);
  BNFreeQualifiedName(&c_name);
  BNNamedTypeReference* ref = BNFinalizeNamedTypeReferenceBuilder(builder);
  BNFreeNamedTypeReferenceBuilder(builder);
  BNBoolWithConfidence no_flag{false, 0};
  Ref<Type> alias_type = adopt(BNCreateNamedTypeReference(ref, 0, 1, &no_flag, &no_flag));
  BNFreeNamedTypeReference(ref);
  bv_.DefineType(alias_id, alias_name, alias_type);
  // With an alias, the caller gets the view's alias type, not the structure itself.
  return registered(alias_id, alias_type);
}

Ref<Type> TypeBuilder::registered(const std::string& id, const Ref<Type>& made) {
  Ref<Type> stored = bv_.GetTypeById(id);
  return stored ? stored : made;
}

template <>
Ref<BinaryNinja::Structure> TypeBuilder::get_as<BinaryNinja::Structure>(const Ref<Type>& type) {
  // A chain of references ends at a structure, at an id the view does not have, or at a type that
  // names nothing. A cycle of references (a damaged database can hold one) ends at the first id
  // seen twice.
  std::unordered_set<std::string> seen;
  Ref<Type> current = type;
  while (current) {
    if (BNStructure* s = BNGetTypeStructure(current->GetObject())) return new BinaryNinja::Structure(s);
    BNNamedTypeReference* ref = BNGetTypeNamedTypeReference(current->GetObject());
    if (!ref) return nullptr;
    char* c_id = BNGetTypeReferenceId(ref);
    std::string id = c_id ? c_id : "";
    BNFreeString(c_id);
    BNFreeNamedTypeReference(ref);
    // Example: A refers to B and B refers back to A. A and B are recorded, the second visit to A
    // fails the insert, and the walk returns null.
    if (!seen.insert(id).second) return nullptr;
    current = adopt(BNGetAnalysisTypeById(bv_.GetObject(), id.c_str()));
  }
  return nullptr;
}

std::string TypeBuilder::format_type(std::string name) { return "ZUVO_" + std::move(name); }

std::string TypeBuilder::format_type(const char* name) { return format_type(std::string(name)); }

// Unsigned at full confidence (255) and shown under the name "uint32_t"; the other integer helpers
// below follow the same pattern.
Ref<Type> TypeBuilder::u32() { return Type::IntegerType(4, Confidence<bool>(false, 255), "uint32_t"); }

Ref<Type> TypeBuilder::u16() { return Type::IntegerType(2, Confidence<bool>(false, 255), "uint16_t"); }

Ref<Type> TypeBuilder::uintptr() {
  // As wide as the view's addresses, for example 8 bytes on a 64-bit view.
  return Type::IntegerType(BNGetViewAddressSize(bv_.GetObject()), Confidence<bool>(false, 255), "uintptr_t");
}

Ref<Type> TypeBuilder::char_t() { return Type::IntegerType(1, Confidence<bool>(true, 255), "char"); }

Ref<Type> TypeBuilder::sleb128(size_t size) {
  const Confidence<bool> sign(false, 255);
  // A size with at most one bit set (1, 2, 4, 8, and also 0) gives a plain integer of that width.
  // Any other size gives a byte array: 3 gives 3 & 2 = 2, so three one-byte elements.
  if ((size & (size - 1)) == 0) return Type::IntegerType(size, sign, "sleb128");
  Ref<Type> byte = Type::IntegerType(1, sign, "sleb128");
  BNTypeWithConfidence element{byte->GetObject(), 255};
  return adopt(BNCreateArrayType(&element, size));
}

Ref<Type> TypeBuilder::pointer_to(const Ref<Type>& target, Architecture* arch, bool is_const) {
  Ref<Architecture> held = arch;
  // With no architecture given, the view's default architecture is used.
  if (!held) {
    BNArchitecture* def = BNGetDefaultArchitecture(bv_.GetObject());
    if (def) held = new Architecture(def);
  }
  BNTypeWithConfidence child{target->GetObject(), 255};
  // Const is stated at full confidence when set, and at confidence 0 otherwise.
  BNBoolWithConfidence cnst{is_const, static_cast<uint8_t>(is_const ? 255 : 0)};
  BNBoolWithConfidence vltl{false, 0};
  if (held) return adopt(BNCreatePointerType(held->GetObject(), &child, &cnst, &vltl, PointerReferenceType));
  // Without any architecture the pointer is as wide as the view's addresses.
  size_t width = BNGetViewAddressSize(bv_.GetObject());
  // A view that reports an address size of 0 still gets 8-byte pointers.
  return adopt(BNCreatePointerTypeOfWidth(width ? width : 8, &child, &cnst, &vltl, PointerReferenceType));
}

Ref<Type> TypeBuilder::void_ptr_t() { return pointer_to(adopt(BNCreateVoidType()), nullptr, false); }

Ref<Type> TypeBuilder::make_pointer(const Ref<Type>& type, Architecture* arch) { return pointer_to(type, arch, false); }

Ref<Type> TypeBuilder::make_const_pointer(const Ref<Type>& type, Architecture* arch) {
  return pointer_to(type, arch, true);
}

Ref<Type> TypeBuilder::generic_func_ptr_t(Architecture* arch) {
  Ref<CallingConvention> convention;
  // The view's default platform supplies the calling convention; without a platform or a default
  // convention, the convention stays empty.
  if (BNPlatform* platform = BNGetDefaultPlatform(bv_.GetObject())) {
    if (BNCallingConvention* cc = BNGetPlatformDefaultCallingConvention(platform)) convention = new CallingConvention(cc);
    BNFreePlatform(platform);
  }
  BinaryNinja::ReturnValue ret(Confidence<Ref<Type>>(Type::VoidType(), 1), true);
  // A void-returning function with no parameters, not variadic at confidence 0, and with a stack
  // adjustment of 0, which is then wrapped in a pointer.
  Ref<Type> function = Type::FunctionType(ret, Confidence<Ref<CallingConvention>>(convention, 1), {},
                                          Confidence<bool>(false, 0), Confidence<int64_t>(0, 0));
  return pointer_to(function, arch, false);
}

}  // namespace analysis_plugin
