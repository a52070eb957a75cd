// Making and querying types.
#include "types/type.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore/architecture.h"
#include "types/conventions.h"

using namespace bncore;

bncore::Rc<BNType> BNType::clone() const {
  auto copy = make<BNType>();
  copy->cls = cls;
  copy->width = width;
  copy->alignment = alignment;
  copy->is_signed = is_signed;
  copy->is_const = is_const;
  copy->is_volatile = is_volatile;
  copy->alt_name = alt_name;
  copy->registered_name = registered_name;
  copy->child = child;
  copy->arch = arch;
  copy->ref_type = ref_type;
  copy->element_count = element_count;
  copy->structure = structure;
  copy->enumeration = enumeration;
  copy->named_ref = named_ref;
  copy->return_default_location = return_default_location;
  copy->return_location = return_location;
  copy->convention = convention;
  copy->convention_confidence = convention_confidence;
  copy->params = params;
  copy->has_varargs = has_varargs;
  copy->stack_adjust = stack_adjust;
  return copy;
}

namespace bncore {

namespace {

bool conf_types_equal(const ConfType& a, const ConfType& b) {
  return a.confidence == b.confidence && types_equal(a.type.get(), b.type.get());
}

bool locations_equal(const Location& a, const Location& b) {
  if (a.valid != b.valid) return false;
  if (!a.valid) return true;
  return a.variable.type == b.variable.type && a.variable.index == b.variable.index &&
         a.variable.storage == b.variable.storage;
}

bool refs_equal(const BNNamedTypeReference* a, const BNNamedTypeReference* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->cls == b->cls && a->id == b->id && a->name == b->name;
}

bool enums_equal(const BNEnumeration* a, const BNEnumeration* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->members == b->members;
}

bool structures_equal(const BNStructure* a, const BNStructure* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return layouts_equal(a->layout, b->layout);
}

}  // namespace

bool layouts_equal(const StructLayout& a, const StructLayout& b) {
  if (a.width != b.width || a.alignment != b.alignment || a.variant != b.variant ||
      a.packed != b.packed || a.members.size() != b.members.size())
    return false;
  for (size_t i = 0; i < a.members.size(); ++i) {
    const auto& x = a.members[i];
    const auto& y = b.members[i];
    if (x.name != y.name || x.offset != y.offset || x.bit_position != y.bit_position ||
        x.bit_width != y.bit_width || x.access != y.access || x.scope != y.scope ||
        !conf_types_equal(x.type, y.type))
      return false;
  }
  return true;
}

const char* missing_class_part(const BNType& type) {
  if (type.cls == StructureTypeClass && !type.structure) return "structure type without a structure";
  if (type.cls == EnumerationTypeClass && !type.enumeration) return "enumeration type without members";
  if (type.cls == NamedTypeReferenceClass && !type.named_ref) return "named type without a reference";
  return nullptr;
}

bool types_equal(const BNType* a, const BNType* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->cls != b->cls || a->width != b->width || a->alignment != b->alignment ||
      !(a->is_signed == b->is_signed) || !(a->is_const == b->is_const) ||
      !(a->is_volatile == b->is_volatile) || a->alt_name != b->alt_name ||
      a->registered_name != b->registered_name || a->ref_type != b->ref_type ||
      a->element_count != b->element_count || !conf_types_equal(a->child, b->child))
    return false;
  if (!structures_equal(a->structure.get(), b->structure.get()) ||
      !enums_equal(a->enumeration.get(), b->enumeration.get()) ||
      !refs_equal(a->named_ref.get(), b->named_ref.get()))
    return false;
  if (a->cls != FunctionTypeClass) return true;
  if (a->convention != b->convention || a->convention_confidence != b->convention_confidence ||
      !(a->has_varargs == b->has_varargs) || !(a->stack_adjust == b->stack_adjust) ||
      a->return_default_location != b->return_default_location ||
      !locations_equal(a->return_location, b->return_location) || a->params.size() != b->params.size())
    return false;
  for (size_t i = 0; i < a->params.size(); ++i) {
    const auto& x = a->params[i];
    const auto& y = b->params[i];
    if (x.name != y.name || x.default_location != y.default_location ||
        !locations_equal(x.location, y.location) || !conf_types_equal(x.type, y.type))
      return false;
  }
  return true;
}

Rc<BNType> with_registered_name(const Rc<BNType>& type, const Name& name) {
  // Types are immutable: one that carries the name already serves as its own copy.
  if (!type || type->registered_name == name) return type;
  auto copy = type->clone();
  copy->registered_name = name;
  return copy;
}

}  // namespace bncore

namespace {

Rc<BNType> new_type(BNTypeClass cls, uint64_t width, size_t alignment) {
  auto t = make<BNType>();
  t->cls = cls;
  t->width = width;
  t->alignment = std::max<size_t>(alignment, 1);
  return t;
}

// Natural alignment of a scalar of `width` bytes.
size_t scalar_alignment(uint64_t width) {
  if (width == 0) return 1;
  size_t a = 1;
  while (a < width && a < 16) a <<= 1;
  return a;
}

Location location_from_c(const BNValueLocation& loc) { return Location{loc.valid, loc.variable}; }
BNValueLocation location_to_c(const Location& loc) { return BNValueLocation{loc.valid, loc.variable}; }

BNType* create_pointer(BNArchitecture* arch, size_t width, const BNTypeWithConfidence* type,
                       const BNBoolWithConfidence* cnst, const BNBoolWithConfidence* vltl,
                       BNReferenceType ref_type) {
  auto t = new_type(PointerTypeClass, width, scalar_alignment(width));
  t->arch = arch;
  t->child = conf_from_c(type);
  t->is_const = conf_from_c(cnst);
  t->is_volatile = conf_from_c(vltl);
  t->ref_type = ref_type;
  return t.leak();
}

BNType* create_function(const BNReturnValue* ret, const BNCallingConventionWithConfidence* cc,
                        const BNFunctionParameter* params, size_t count, const BNBoolWithConfidence* var_arg,
                        const BNOffsetWithConfidence* stack_adjust) {
  auto t = new_type(FunctionTypeClass, 0, 1);
  if (ret) {
    t->child = ConfType{Rc<BNType>::retain(ret->type), ret->confidence};
    t->return_default_location = ret->defaultLocation;
    t->return_location = location_from_c(ret->location);
  }
  if (!t->child.type) t->child.type = new_type(VoidTypeClass, 0, 1);
  if (cc) {
    t->convention = cc->convention;
    t->convention_confidence = cc->confidence;
  }
  if (params) {
    t->params.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      Parameter p;
      p.name = from_c(params[i].name);
      p.type = ConfType{Rc<BNType>::retain(params[i].type), params[i].typeConfidence};
      p.default_location = params[i].defaultLocation;
      p.location = location_from_c(params[i].location);
      t->params.push_back(std::move(p));
    }
  }
  t->has_varargs = conf_from_c(var_arg);
  if (stack_adjust) t->stack_adjust = ConfOffset{stack_adjust->value, stack_adjust->confidence};
  bool returns_value = t->child.type->cls != VoidTypeClass;
  fill_default_locations(t->convention, t->params, t->return_default_location && returns_value, t->return_location);
  return t.leak();
}

BNQualifiedName name_out(const Name& name) {
  BNQualifiedName out{};
  name_to_c(name, &out);
  return out;
}

const BNType* void_if_null(const BNType* type) {
  static const BNType empty;
  return type ? type : &empty;
}

}  // namespace

extern "C" {

BNType* BNNewTypeReference(BNType* type) {
  if (type) type->add_ref();
  return type;
}

void BNFreeType(BNType* type) {
  if (type) type->release();
}

BNType* BNCreateVoidType(void) { return BN_GUARD(new_type(VoidTypeClass, 0, 1).leak(), nullptr); }

BNType* BNCreateBoolType(void) { return BN_GUARD(new_type(BoolTypeClass, 1, 1).leak(), nullptr); }

BNType* BNCreateIntegerType(size_t width, const BNBoolWithConfidence* sign, const char* altName) {
  return BN_GUARD((
      [&] {
        auto t = new_type(IntegerTypeClass, width, scalar_alignment(width));
        t->is_signed = conf_from_c(sign);
        t->alt_name = from_c(altName);
        return t.leak();
      }()),
      nullptr);
}

BNType* BNCreateFloatType(size_t width, const char* altName) {
  return BN_GUARD((
      [&] {
        auto t = new_type(FloatTypeClass, width, scalar_alignment(width));
        t->is_signed = ConfBool{true, 255};
        t->alt_name = from_c(altName);
        return t.leak();
      }()),
      nullptr);
}

BNType* BNCreateWideCharType(size_t width, const char* altName) {
  return BN_GUARD((
      [&] {
        auto t = new_type(WideCharTypeClass, width, scalar_alignment(width));
        t->alt_name = from_c(altName);
        return t.leak();
      }()),
      nullptr);
}

BNType* BNCreatePointerType(BNArchitecture* arch, const BNTypeWithConfidence* type,
                            const BNBoolWithConfidence* cnst, const BNBoolWithConfidence* vltl,
                            BNReferenceType refType) {
  return BN_GUARD(create_pointer(arch, arch_address_size(arch), type, cnst, vltl, refType), nullptr);
}

BNType* BNCreatePointerTypeOfWidth(size_t width, const BNTypeWithConfidence* type,
                                   const BNBoolWithConfidence* cnst, const BNBoolWithConfidence* vltl,
                                   BNReferenceType refType) {
  return BN_GUARD(create_pointer(nullptr, width, type, cnst, vltl, refType), nullptr);
}

BNType* BNCreateArrayType(const BNTypeWithConfidence* type, uint64_t elements) {
  return BN_GUARD((
      [&] {
        auto t = new_type(ArrayTypeClass, 0, 1);
        t->child = conf_from_c(type);
        t->element_count = elements;
        if (t->child.type) {
          // Saturate rather than wrap: the width of a huge array is still a huge width.
          uint64_t w = t->child.type->width;
          t->width = (w && elements > UINT64_MAX / w) ? UINT64_MAX : w * elements;
          t->alignment = t->child.type->alignment;
        }
        return t.leak();
      }()),
      nullptr);
}

BNType* BNCreateStructureType(BNStructure* s) {
  if (!s) return nullptr;
  return BN_GUARD((
      [&] {
        auto t = new_type(StructureTypeClass, s->layout.width, s->layout.alignment);
        t->structure = Rc<BNStructure>::retain(s);
        return t.leak();
      }()),
      nullptr);
}

BNType* BNCreateEnumerationType(BNArchitecture* arch, BNEnumeration* e, size_t width,
                                const BNBoolWithConfidence* isSigned) {
  if (!e) return nullptr;
  return BN_GUARD((
      [&] {
        size_t w = width ? width : arch_default_int_size(arch);
        auto t = new_type(EnumerationTypeClass, w, scalar_alignment(w));
        t->arch = arch;
        t->enumeration = Rc<BNEnumeration>::retain(e);
        t->is_signed = conf_from_c(isSigned);
        return t.leak();
      }()),
      nullptr);
}

BNType* BNCreateNamedTypeReference(BNNamedTypeReference* ref, size_t width, size_t align,
                                   const BNBoolWithConfidence* cnst, const BNBoolWithConfidence* vltl) {
  if (!ref) return nullptr;
  return BN_GUARD((
      [&] {
        auto t = new_type(NamedTypeReferenceClass, width, align);
        t->named_ref = Rc<BNNamedTypeReference>::retain(ref);
        t->is_const = conf_from_c(cnst);
        t->is_volatile = conf_from_c(vltl);
        return t.leak();
      }()),
      nullptr);
}

BNType* BNCreateFunctionType(const BNReturnValue* returnValue,
                             const BNCallingConventionWithConfidence* callingConvention,
                             const BNFunctionParameter* params, size_t paramCount,
                             const BNBoolWithConfidence* varArg, const BNOffsetWithConfidence* stackAdjust) {
  return BN_GUARD(create_function(returnValue, callingConvention, params, paramCount, varArg, stackAdjust),
                  nullptr);
}

BNType* BNCreateVarArgsType(void) { return BN_GUARD(new_type(VarArgsTypeClass, 0, 1).leak(), nullptr); }

BNType* BNCreateTypeWithQualifiers(BNType* type, const BNBoolWithConfidence* cnst,
                                   const BNBoolWithConfidence* vltl) {
  if (!type) return nullptr;
  return BN_GUARD((
      [&] {
        auto t = type->clone();
        t->is_const = conf_from_c(cnst);
        t->is_volatile = conf_from_c(vltl);
        return t.leak();
      }()),
      nullptr);
}

BNTypeClass BNGetTypeClass(BNType* type) { return void_if_null(type)->cls; }
uint64_t BNGetTypeWidth(BNType* type) { return void_if_null(type)->width; }
size_t BNGetTypeAlignment(BNType* type) { return void_if_null(type)->alignment; }
BNBoolWithConfidence BNIsTypeSigned(BNType* type) { return conf_to_c(void_if_null(type)->is_signed); }
BNBoolWithConfidence BNIsTypeConst(BNType* type) { return conf_to_c(void_if_null(type)->is_const); }
BNBoolWithConfidence BNIsTypeVolatile(BNType* type) { return conf_to_c(void_if_null(type)->is_volatile); }

BNTypeWithConfidence BNGetChildType(BNType* type) {
  const auto& child = void_if_null(type)->child;
  return BNTypeWithConfidence{child.type.share(), child.confidence};
}

BNReferenceType BNGetTypeReferenceType(BNType* type) { return void_if_null(type)->ref_type; }
uint64_t BNGetTypeElementCount(BNType* type) { return void_if_null(type)->element_count; }
BNStructure* BNGetTypeStructure(BNType* type) { return void_if_null(type)->structure.share(); }
BNEnumeration* BNGetTypeEnumeration(BNType* type) { return void_if_null(type)->enumeration.share(); }
BNNamedTypeReference* BNGetTypeNamedTypeReference(BNType* type) {
  return void_if_null(type)->named_ref.share();
}

BNQualifiedName BNTypeGetStructureName(BNType* type) {
  return BN_GUARD((
      [&] {
        const BNType* t = void_if_null(type);
        if (t->named_ref) return name_out(t->named_ref->name);
        if (t->cls == StructureTypeClass || t->cls == EnumerationTypeClass) return name_out(t->registered_name);
        return name_out(Name{});
      }()),
      BNQualifiedName{});
}

BNQualifiedName BNTypeGetTypeName(BNType* type) {
  return BN_GUARD(name_out(void_if_null(type)->registered_name), BNQualifiedName{});
}

char* BNGetTypeAlternateName(BNType* type) {
  return BN_GUARD(alloc_string(void_if_null(type)->alt_name), nullptr);
}

char* BNGetTypeString(BNType* type, BNPlatform* platform, BNTokenEscapingType escaping) {
  return BN_GUARD(alloc_string(type_string(void_if_null(type), escaping)), nullptr);
}

BNFunctionParameter* BNGetTypeParameters(BNType* type, size_t* count) {
  if (count) *count = 0;
  return BN_GUARD((
      [&]() -> BNFunctionParameter* {
        const auto& params = void_if_null(type)->params;
        auto* out = static_cast<BNFunctionParameter*>(std::calloc(params.size() + 1, sizeof(BNFunctionParameter)));
        if (!out) throw std::bad_alloc();
        for (size_t i = 0; i < params.size(); ++i) {
          out[i].name = alloc_string(params[i].name);
          out[i].type = params[i].type.type.share();
          out[i].typeConfidence = params[i].type.confidence;
          out[i].defaultLocation = params[i].default_location;
          out[i].location = location_to_c(params[i].location);
        }
        if (count) *count = params.size();
        return out;
      }()),
      nullptr);
}

void BNFreeTypeParameterList(BNFunctionParameter* params, size_t count) {
  if (!params) return;
  for (size_t i = 0; i < count; ++i) {
    BNFreeString(params[i].name);
    BNFreeType(params[i].type);
  }
  std::free(params);
}

BNReturnValue BNGetTypeReturnValue(BNType* type) {
  const BNType* t = void_if_null(type);
  return BNReturnValue{t->child.type.share(), t->child.confidence, t->return_default_location,
                       location_to_c(t->return_location)};
}

void BNFreeReturnValue(BNReturnValue* value) {
  if (!value) return;
  BNFreeType(value->type);
  value->type = nullptr;
}

BNCallingConventionWithConfidence BNGetTypeCallingConvention(BNType* type) {
  const BNType* t = void_if_null(type);
  BNCallingConvention* cc = t->convention ? BNNewCallingConventionReference(t->convention) : nullptr;
  return BNCallingConventionWithConfidence{cc, t->convention_confidence};
}

BNBoolWithConfidence BNTypeHasVariableArguments(BNType* type) {
  return conf_to_c(void_if_null(type)->has_varargs);
}

BNOffsetWithConfidence BNGetTypeStackAdjustment(BNType* type) {
  const auto& s = void_if_null(type)->stack_adjust;
  return BNOffsetWithConfidence{s.value, s.confidence};
}

bool BNTypesEqual(BNType* a, BNType* b) { return types_equal(a, b); }

}  // extern "C"
