// Type: construction and queries over the core's type handles.
#include <vector>

#include "binaryninjaapi.h"
#include "core_strings.h"
#include "types_convert.h"

namespace BinaryNinja {

using detail::take_string;

namespace detail {

BNTypeWithConfidence type_to_c(const Confidence<Ref<Type>>& type) {
  return BNTypeWithConfidence{type.GetValue() ? type.GetValue()->GetObject() : nullptr, type.GetConfidence()};
}

Confidence<Ref<Type>> take_type(const BNTypeWithConfidence& type) {
  Ref<Type> t = type.type ? new Type(type.type) : nullptr;
  return Confidence<Ref<Type>>(t, type.confidence);
}

std::vector<FunctionParameter> take_parameters(BNFunctionParameter* params, size_t count) {
  std::vector<FunctionParameter> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    FunctionParameter p;
    p.name = params[i].name ? params[i].name : "";
    Ref<Type> t = params[i].type ? new Type(BNNewTypeReference(params[i].type)) : nullptr;
    p.type = Confidence<Ref<Type>>(t, params[i].typeConfidence);
    p.defaultLocation = params[i].defaultLocation;
    p.location = ValueLocation::FromAPIObject(params[i].location);
    out.push_back(std::move(p));
  }
  BNFreeTypeParameterList(params, count);
  return out;
}

std::vector<StructureMember> take_members(BNStructureMember* members, size_t count) {
  std::vector<StructureMember> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    StructureMember m;
    m.type = members[i].type ? new Type(BNNewTypeReference(members[i].type)) : nullptr;
    m.typeConfidence = members[i].typeConfidence;
    m.name = members[i].name ? members[i].name : "";
    m.offset = members[i].offset;
    m.bitPosition = members[i].bitPosition;
    m.bitWidth = members[i].bitWidth;
    m.access = members[i].access;
    m.scope = members[i].scope;
    out.push_back(std::move(m));
  }
  BNFreeStructureMemberList(members, count);
  return out;
}

std::vector<EnumerationMember> take_enum_members(BNEnumerationMember* members, size_t count) {
  std::vector<EnumerationMember> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i)
    out.push_back(EnumerationMember{members[i].name ? members[i].name : "", members[i].value, members[i].isDefault});
  BNFreeEnumerationMemberList(members, count);
  return out;
}

Ref<Type> wrap_type(BNType* type) { return type ? new Type(type) : nullptr; }

}  // namespace detail

using namespace detail;

ValueLocation ValueLocation::FromAPIObject(const BNValueLocation& loc) {
  return loc.valid ? ValueLocation(Variable(loc.variable)) : ValueLocation();
}

BNValueLocation ValueLocation::ToAPIObject() const {
  BNValueLocation out{};
  out.valid = variable_.has_value();
  if (variable_) out.variable = variable_->ToAPIObject();
  return out;
}

std::optional<Variable> ValueLocation::GetVariableForParameter(size_t) const { return variable_; }

Type::Type(BNType* type) : CoreObject(type) {}

Ref<Type> Type::VoidType() { return wrap_type(BNCreateVoidType()); }
Ref<Type> Type::BoolType() { return wrap_type(BNCreateBoolType()); }

Ref<Type> Type::IntegerType(size_t width, const Confidence<bool>& sign, const std::string& altName) {
  BNBoolWithConfidence s{sign.GetValue(), sign.GetConfidence()};
  return wrap_type(BNCreateIntegerType(width, &s, altName.c_str()));
}

Ref<Type> Type::FloatType(size_t width, const std::string& altName) {
  return wrap_type(BNCreateFloatType(width, altName.c_str()));
}

Ref<Type> Type::WideCharType(size_t width, const std::string& altName) {
  return wrap_type(BNCreateWideCharType(width, altName.c_str()));
}

Ref<Type> Type::PointerType(size_t width, const Confidence<Ref<Type>>& type, const Confidence<bool>& cnst,
                            const Confidence<bool>& vltl, BNReferenceType refType) {
  BNTypeWithConfidence t = type_to_c(type);
  BNBoolWithConfidence c = bool_to_c(cnst);
  BNBoolWithConfidence v = bool_to_c(vltl);
  return wrap_type(BNCreatePointerTypeOfWidth(width, &t, &c, &v, refType));
}

Ref<Type> Type::PointerType(Architecture* arch, const Confidence<Ref<Type>>& type, const Confidence<bool>& cnst,
                            const Confidence<bool>& vltl, BNReferenceType refType) {
  BNTypeWithConfidence t = type_to_c(type);
  BNBoolWithConfidence c = bool_to_c(cnst);
  BNBoolWithConfidence v = bool_to_c(vltl);
  return wrap_type(BNCreatePointerType(arch ? arch->GetObject() : nullptr, &t, &c, &v, refType));
}

Ref<Type> Type::EnumerationType(Architecture* arch, Enumeration* e, size_t width, const Confidence<bool>& isSigned) {
  BNBoolWithConfidence s = bool_to_c(isSigned);
  return wrap_type(
      BNCreateEnumerationType(arch ? arch->GetObject() : nullptr, e ? e->GetObject() : nullptr, width, &s));
}

Ref<Type> Type::FunctionType(const Confidence<Ref<Type>>& returnValue,
                             const Confidence<Ref<CallingConvention>>& callingConvention,
                             const std::vector<FunctionParameter>& params, const Confidence<bool>& varArg,
                             const Confidence<int64_t>& stackAdjust) {
  return FunctionType(ReturnValue(returnValue), callingConvention, params, varArg, stackAdjust);
}

Ref<Type> Type::FunctionType(const ReturnValue& returnValue,
                             const Confidence<Ref<CallingConvention>>& callingConvention,
                             const std::vector<FunctionParameter>& params, const Confidence<bool>& varArg,
                             const Confidence<int64_t>& stackAdjust) {
  BNReturnValue ret{};
  ret.type = returnValue.type.GetValue() ? returnValue.type.GetValue()->GetObject() : nullptr;
  ret.confidence = returnValue.type.GetConfidence();
  ret.defaultLocation = returnValue.defaultLocation;
  ret.location = returnValue.location.ToAPIObject();
  const Ref<CallingConvention>& cc = callingConvention.GetValue();
  BNCallingConventionWithConfidence conv{cc ? cc->GetObject() : nullptr, callingConvention.GetConfidence()};
  // The names are borrowed from `params`, which outlives the call.
  std::vector<BNFunctionParameter> c_params(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    c_params[i].name = const_cast<char*>(params[i].name.c_str());
    c_params[i].type = params[i].type.GetValue() ? params[i].type.GetValue()->GetObject() : nullptr;
    c_params[i].typeConfidence = params[i].type.GetConfidence();
    c_params[i].defaultLocation = params[i].defaultLocation;
    c_params[i].location = params[i].location.ToAPIObject();
  }
  BNBoolWithConfidence va = bool_to_c(varArg);
  BNOffsetWithConfidence adjust{stackAdjust.GetValue(), stackAdjust.GetConfidence()};
  return wrap_type(BNCreateFunctionType(&ret, &conv, c_params.data(), c_params.size(), &va, &adjust));
}

Ref<Type> Type::ArrayType(const Confidence<Ref<Type>>& type, uint64_t elements) {
  BNTypeWithConfidence t = type_to_c(type);
  return wrap_type(BNCreateArrayType(&t, elements));
}

Ref<Type> Type::StructureType(Structure* s) { return wrap_type(BNCreateStructureType(s ? s->GetObject() : nullptr)); }

Ref<Type> Type::NamedType(NamedTypeReference* ref, size_t width, size_t align, const Confidence<bool>& cnst,
                          const Confidence<bool>& vltl) {
  BNBoolWithConfidence c = bool_to_c(cnst);
  BNBoolWithConfidence v = bool_to_c(vltl);
  return wrap_type(BNCreateNamedTypeReference(ref ? ref->GetObject() : nullptr, width, align, &c, &v));
}

Ref<Type> Type::NamedType(const std::string& id, const QualifiedName& name, Type* type) {
  BNNamedTypeReferenceClass cls = TypedefNamedTypeClass;
  size_t width = 0;
  size_t align = 1;
  if (type) {
    width = type->GetWidth();
    align = type->GetAlignment();
    if (type->GetClass() == EnumerationTypeClass) {
      cls = EnumNamedTypeClass;
    } else if (Ref<Structure> s = type->GetStructure()) {
      switch (s->GetStructureType()) {
        case ClassStructureType: cls = ClassNamedTypeClass; break;
        case UnionStructureType: cls = UnionNamedTypeClass; break;
        default: cls = StructNamedTypeClass; break;
      }
    }
  }
  Ref<NamedTypeReference> ref = new NamedTypeReference(cls, id, name);
  return NamedType(ref, width, align);
}

Ref<Type> Type::VarArgsType() { return wrap_type(BNCreateVarArgsType()); }

std::string Type::GenerateAutoTypeId(const std::string& source, const QualifiedName& name) {
  BNQualifiedName n = name.GetAPIObject();
  std::string id = take_string(BNGenerateAutoTypeId(source.c_str(), &n));
  BNFreeQualifiedName(&n);
  return id;
}

BNTypeClass Type::GetClass() const { return BNGetTypeClass(handle_); }
uint64_t Type::GetWidth() const { return BNGetTypeWidth(handle_); }
size_t Type::GetAlignment() const { return BNGetTypeAlignment(handle_); }
Confidence<bool> Type::IsSigned() const { return bool_from_c(BNIsTypeSigned(handle_)); }
Confidence<bool> Type::IsConst() const { return bool_from_c(BNIsTypeConst(handle_)); }
Confidence<bool> Type::IsVolatile() const { return bool_from_c(BNIsTypeVolatile(handle_)); }
Confidence<Ref<Type>> Type::GetChildType() const { return take_type(BNGetChildType(handle_)); }

ReturnValue Type::GetReturnValue() const {
  BNReturnValue rv = BNGetTypeReturnValue(handle_);
  ReturnValue out(take_type(BNTypeWithConfidence{rv.type, rv.confidence}), rv.defaultLocation,
                  ValueLocation::FromAPIObject(rv.location));
  return out;  // the type reference was taken over by take_type
}

BNReferenceType Type::GetReferenceType() const { return BNGetTypeReferenceType(handle_); }
uint64_t Type::GetElementCount() const { return BNGetTypeElementCount(handle_); }

Ref<Structure> Type::GetStructure() const {
  BNStructure* s = BNGetTypeStructure(handle_);
  return s ? new Structure(s) : nullptr;
}

Ref<Enumeration> Type::GetEnumeration() const {
  BNEnumeration* e = BNGetTypeEnumeration(handle_);
  return e ? new Enumeration(e) : nullptr;
}

Ref<NamedTypeReference> Type::GetNamedTypeReference() const {
  BNNamedTypeReference* r = BNGetTypeNamedTypeReference(handle_);
  return r ? new NamedTypeReference(r) : nullptr;
}

std::vector<FunctionParameter> Type::GetParameters() const {
  size_t count = 0;
  BNFunctionParameter* params = BNGetTypeParameters(handle_, &count);
  return take_parameters(params, count);
}

Confidence<bool> Type::HasVariableArguments() const { return bool_from_c(BNTypeHasVariableArguments(handle_)); }

Confidence<int64_t> Type::GetStackAdjustment() const {
  BNOffsetWithConfidence s = BNGetTypeStackAdjustment(handle_);
  return Confidence<int64_t>(s.value, s.confidence);
}

std::string Type::GetString(Platform* platform, BNTokenEscapingType escaping) const {
  return take_string(BNGetTypeString(handle_, platform ? platform->GetObject() : nullptr, escaping));
}

Confidence<Ref<CallingConvention>> Type::GetCallingConvention() const {
  BNCallingConventionWithConfidence cc = BNGetTypeCallingConvention(handle_);
  Ref<CallingConvention> value = cc.convention ? new CallingConvention(cc.convention) : nullptr;
  return Confidence<Ref<CallingConvention>>(value, cc.confidence);
}

QualifiedName Type::GetTypeName() const {
  BNQualifiedName n = BNTypeGetTypeName(handle_);
  return QualifiedName::FromAPIObject(&n);
}

QualifiedName Type::GetStructureName() const {
  BNQualifiedName n = BNTypeGetStructureName(handle_);
  return QualifiedName::FromAPIObject(&n);
}

std::string Type::GetAlternateName() const { return take_string(BNGetTypeAlternateName(handle_)); }

Ref<Type> Type::WithQualifiers(const Confidence<bool>& cnst, const Confidence<bool>& vltl) const {
  BNBoolWithConfidence c = bool_to_c(cnst);
  BNBoolWithConfidence v = bool_to_c(vltl);
  return wrap_type(BNCreateTypeWithQualifiers(handle_, &c, &v));
}

Confidence<Ref<Type>> Type::WithConfidence(uint8_t conf) const {
  return Confidence<Ref<Type>>(Ref<Type>(const_cast<Type*>(this)), conf);
}

bool Type::operator==(const Type& other) const { return BNTypesEqual(handle_, other.handle_); }

}  // namespace BinaryNinja
