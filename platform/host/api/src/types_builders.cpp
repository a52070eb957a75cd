// Structures, enumerations and named type references, with their builders.
#include <utility>

#include "binaryninjaapi.h"
#include "core_strings.h"
#include "types_convert.h"

namespace BinaryNinja {

using namespace detail;

Structure::Structure(BNStructure* s) : CoreObject(s) {}

std::vector<StructureMember> Structure::GetMembers() const {
  size_t count = 0;
  BNStructureMember* members = BNGetStructureMembers(handle_, &count);
  return take_members(members, count);
}

uint64_t Structure::GetWidth() const { return BNGetStructureWidth(handle_); }
size_t Structure::GetAlignment() const { return BNGetStructureAlignment(handle_); }
BNStructureVariant Structure::GetStructureType() const { return BNGetStructureType(handle_); }
bool Structure::IsPacked() const { return BNIsStructurePacked(handle_); }

StructureBuilder::StructureBuilder() : builder_(BNCreateStructureBuilder()) {}
StructureBuilder::StructureBuilder(BNStructureVariant type, bool packed)
    : builder_(BNCreateStructureBuilderWithOptions(type, packed)) {}
StructureBuilder::StructureBuilder(BNStructureBuilder* builder) : builder_(builder) {}
StructureBuilder::StructureBuilder(Structure* s)
    : builder_(BNCreateStructureBuilderFromStructure(s ? s->GetObject() : nullptr)) {}
StructureBuilder::StructureBuilder(StructureBuilder&& o) noexcept : builder_(std::exchange(o.builder_, nullptr)) {}
StructureBuilder& StructureBuilder::operator=(StructureBuilder&& o) noexcept {
  std::swap(builder_, o.builder_);
  return *this;
}
StructureBuilder::~StructureBuilder() { BNFreeStructureBuilder(builder_); }

StructureBuilder& StructureBuilder::AddMember(const Confidence<Ref<Type>>& type, const std::string& name,
                                              BNMemberAccess access, BNMemberScope scope) {
  BNTypeWithConfidence t = type_to_c(type);
  BNAddStructureBuilderMember(builder_, &t, name.c_str(), access, scope);
  return *this;
}

StructureBuilder& StructureBuilder::AddMemberAtOffset(const Confidence<Ref<Type>>& type, const std::string& name,
                                                      uint64_t offset, bool overwriteExisting,
                                                      BNMemberAccess access, BNMemberScope scope,
                                                      uint8_t bitPosition, uint8_t bitWidth) {
  BNTypeWithConfidence t = type_to_c(type);
  BNAddStructureBuilderMemberAtOffset(builder_, &t, name.c_str(), offset, overwriteExisting, access, scope,
                                      bitPosition, bitWidth);
  return *this;
}

StructureBuilder& StructureBuilder::AddMemberAtBitOffset(const Confidence<Ref<Type>>& type, const std::string& name,
                                                         uint64_t bitOffset, uint8_t bitWidth,
                                                         bool overwriteExisting, BNMemberAccess access,
                                                         BNMemberScope scope) {
  return AddMemberAtOffset(type, name, bitOffset / 8, overwriteExisting, access, scope,
                           static_cast<uint8_t>(bitOffset % 8), bitWidth);
}

StructureBuilder& StructureBuilder::RemoveMember(size_t index) {
  BNRemoveStructureBuilderMember(builder_, index);
  return *this;
}

StructureBuilder& StructureBuilder::SetPacked(bool packed) {
  BNSetStructureBuilderPacked(builder_, packed);
  return *this;
}

StructureBuilder& StructureBuilder::SetStructureType(BNStructureVariant type) {
  BNSetStructureBuilderType(builder_, type);
  return *this;
}

StructureBuilder& StructureBuilder::SetWidth(uint64_t width) {
  BNSetStructureBuilderWidth(builder_, width);
  return *this;
}

StructureBuilder& StructureBuilder::SetAlignment(size_t align) {
  BNSetStructureBuilderAlignment(builder_, align);
  return *this;
}

bool StructureBuilder::IsPacked() const { return BNIsStructureBuilderPacked(builder_); }
BNStructureVariant StructureBuilder::GetStructureType() const { return BNGetStructureBuilderType(builder_); }
uint64_t StructureBuilder::GetWidth() const { return BNGetStructureBuilderWidth(builder_); }
size_t StructureBuilder::GetAlignment() const { return BNGetStructureBuilderAlignment(builder_); }

std::vector<StructureMember> StructureBuilder::GetMembers() const {
  size_t count = 0;
  BNStructureMember* members = BNGetStructureBuilderMembers(builder_, &count);
  return take_members(members, count);
}

Ref<Structure> StructureBuilder::Finalize() const {
  BNStructure* s = BNFinalizeStructureBuilder(builder_);
  return s ? new Structure(s) : nullptr;
}

Enumeration::Enumeration(BNEnumeration* e) : CoreObject(e) {}

std::vector<EnumerationMember> Enumeration::GetMembers() const {
  size_t count = 0;
  BNEnumerationMember* members = BNGetEnumerationMembers(handle_, &count);
  return take_enum_members(members, count);
}

EnumerationBuilder::EnumerationBuilder() : builder_(BNCreateEnumerationBuilder()) {}
EnumerationBuilder::EnumerationBuilder(Enumeration* e)
    : builder_(BNCreateEnumerationBuilderFromEnumeration(e ? e->GetObject() : nullptr)) {}
EnumerationBuilder::~EnumerationBuilder() { BNFreeEnumerationBuilder(builder_); }

EnumerationBuilder& EnumerationBuilder::AddMember(const std::string& name) {
  BNAddEnumerationBuilderMember(builder_, name.c_str());
  return *this;
}

EnumerationBuilder& EnumerationBuilder::AddMemberWithValue(const std::string& name, uint64_t value) {
  BNAddEnumerationBuilderMemberWithValue(builder_, name.c_str(), value);
  return *this;
}

std::vector<EnumerationMember> EnumerationBuilder::GetMembers() const {
  size_t count = 0;
  BNEnumerationMember* members = BNGetEnumerationBuilderMembers(builder_, &count);
  return take_enum_members(members, count);
}

Ref<Enumeration> EnumerationBuilder::Finalize() const {
  BNEnumeration* e = BNFinalizeEnumerationBuilder(builder_);
  return e ? new Enumeration(e) : nullptr;
}

NamedTypeReference::NamedTypeReference(BNNamedTypeReference* ref) : CoreObject(ref) {}

NamedTypeReference::NamedTypeReference(BNNamedTypeReferenceClass cls, const std::string& id,
                                       const QualifiedName& name)
    : CoreObject(nullptr) {
  BNQualifiedName n = name.GetAPIObject();
  handle_ = BNCreateNamedTypeReferenceFrom(cls, id.c_str(), &n);
  BNFreeQualifiedName(&n);
}

BNNamedTypeReferenceClass NamedTypeReference::GetTypeReferenceClass() const {
  return BNGetTypeReferenceClass(handle_);
}

std::string NamedTypeReference::GetTypeId() const { return take_string(BNGetTypeReferenceId(handle_)); }

QualifiedName NamedTypeReference::GetName() const {
  BNQualifiedName n = BNGetTypeReferenceName(handle_);
  return QualifiedName::FromAPIObject(&n);
}

NamedTypeReferenceBuilder::NamedTypeReferenceBuilder(BNNamedTypeReferenceClass cls, const std::string& id,
                                                     const QualifiedName& name) {
  BNQualifiedName n = name.GetAPIObject();
  builder_ = BNCreateNamedTypeBuilder(cls, id.c_str(), &n);
  BNFreeQualifiedName(&n);
}

NamedTypeReferenceBuilder::~NamedTypeReferenceBuilder() { BNFreeNamedTypeReferenceBuilder(builder_); }

NamedTypeReferenceBuilder& NamedTypeReferenceBuilder::SetTypeReferenceClass(BNNamedTypeReferenceClass cls) {
  BNSetNamedTypeReferenceBuilderTypeClass(builder_, cls);
  return *this;
}

NamedTypeReferenceBuilder& NamedTypeReferenceBuilder::SetTypeId(const std::string& id) {
  BNSetNamedTypeReferenceBuilderTypeId(builder_, id.c_str());
  return *this;
}

NamedTypeReferenceBuilder& NamedTypeReferenceBuilder::SetName(const QualifiedName& name) {
  BNQualifiedName n = name.GetAPIObject();
  BNSetNamedTypeReferenceBuilderName(builder_, &n);
  BNFreeQualifiedName(&n);
  return *this;
}

Ref<NamedTypeReference> NamedTypeReferenceBuilder::Finalize() const {
  BNNamedTypeReference* r = BNFinalizeNamedTypeReferenceBuilder(builder_);
  return r ? new NamedTypeReference(r) : nullptr;
}

}  // namespace BinaryNinja
