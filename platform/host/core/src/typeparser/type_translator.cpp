#include "typeparser/type_translator.h"

#include <fmt/format.h>

#include <algorithm>

#include "arch/arch.h"
#include "binaryninjacore/types.h"
#include "typeparser/clang_unit.h"
#include "types/conventions.h"
#include "types/view_types.h"

namespace bncore {

namespace {

// Deeper nesting than this is not a real C type.
constexpr int kMaxDepth = 200;

constexpr uint8_t kFull = 255;

Rc<BNType> adopt(BNType* t) {
  if (!t) throw TranslateError{"the core could not make a type"};
  return Rc<BNType>::adopt(t);
}

uint64_t size_of(CXType t) {
  const long long s = clang_api().clang_Type_getSizeOf(t);
  return s > 0 ? static_cast<uint64_t>(s) : 0;
}

size_t align_of(CXType t) {
  const long long a = clang_api().clang_Type_getAlignOf(t);
  return a > 0 ? static_cast<size_t>(a) : 1;
}

// The same type with clang's alignment, where the natural alignment the core chose differs
// (a 64-bit integer aligned to 4 on 32-bit x86, for instance).
Rc<BNType> aligned(Rc<BNType> t, size_t alignment) {
  if (!t || t->alignment == alignment) return t;
  auto copy = t->clone();
  copy->alignment = alignment;
  return copy;
}

Rc<BNType> qualified(Rc<BNType> t, bool is_const, bool is_volatile) {
  if (!t || (!is_const && !is_volatile)) return t;
  BNBoolWithConfidence c{is_const, kFull};
  BNBoolWithConfidence v{is_volatile, kFull};
  return adopt(BNCreateTypeWithQualifiers(t.get(), &c, &v));
}

BNTypeWithConfidence confident(const Rc<BNType>& t) { return BNTypeWithConfidence{t.get(), kFull}; }

CXChildVisitResult collect_children(CXCursor c, CXCursor, CXClientData data) {
  static_cast<std::vector<CXCursor>*>(data)->push_back(c);
  return CXChildVisit_Continue;
}

std::vector<CXCursor> children(CXCursor c) {
  std::vector<CXCursor> out;
  clang_api().clang_visitChildren(c, collect_children, &out);
  return out;
}

// The first named field of `record`, looking into its anonymous members depth first; empty when
// it has none (an anonymous union of anonymous structures names its fields only inside those).
std::string first_field_name(CXCursor record, int depth = 0) {
  if (depth > kMaxDepth) return {};
  for (CXCursor c : children(record)) {
    const CXCursorKind kind = clang_api().clang_getCursorKind(c);
    if (kind == CXCursor_FieldDecl) {
      std::string name = take_cx_string(clang_api().clang_getCursorSpelling(c));
      if (!name.empty()) return name;
    } else if ((kind == CXCursor_StructDecl || kind == CXCursor_UnionDecl) &&
               clang_api().clang_Cursor_isAnonymousRecordDecl(c)) {
      if (std::string name = first_field_name(c, depth + 1); !name.empty()) return name;
    }
  }
  return {};
}

// The offset in bits, inside `record`, where its anonymous member `anonymous` starts: where a
// field named inside it lies in `record`, less where that field lies in `anonymous` itself. Clang
// finds a field by name through anonymous members at any depth.
std::optional<uint64_t> anonymous_member_offset(CXType record, CXCursor anonymous) {
  const std::string name = first_field_name(anonymous);
  if (name.empty()) return std::nullopt;
  const long long outer = clang_api().clang_Type_getOffsetOf(record, name.c_str());
  const long long inner = clang_api().clang_Type_getOffsetOf(clang_api().clang_getCursorType(anonymous), name.c_str());
  if (outer < 0 || inner < 0 || outer < inner) return std::nullopt;
  return static_cast<uint64_t>(outer - inner);
}

}  // namespace

std::vector<std::string> parameter_names(CXCursor declaration) {
  std::vector<std::string> names;
  for (CXCursor c : children(declaration))
    if (clang_api().clang_getCursorKind(c) == CXCursor_ParmDecl)
      names.push_back(take_cx_string(clang_api().clang_getCursorSpelling(c)));
  return names;
}

bool is_unnamed_tag(CXCursor declaration) {
  return take_cx_string(clang_api().clang_getCursorSpelling(declaration)).empty() ||
         clang_api().clang_Cursor_isAnonymous(declaration);
}

TypeTranslator::TypeTranslator(BNPlatform* platform, std::string auto_type_source, KnownLookup known)
    : platform_(platform), arch_(platform ? platform->arch : nullptr), source_(std::move(auto_type_source)),
      known_(std::move(known)) {}

std::string TypeTranslator::type_id(const Name& name) const { return generate_type_id(source_, name); }

Rc<BNType> TypeTranslator::declaration_type(CXCursor declaration) {
  const std::vector<std::string> names = parameter_names(declaration);
  const CXCursorKind kind = clang_api().clang_getCursorKind(declaration);
  CXType t = kind == CXCursor_TypedefDecl ? clang_api().clang_getTypedefDeclUnderlyingType(declaration)
                                          : clang_api().clang_getCursorType(declaration);
  return type(t, names.empty() ? nullptr : &names, 0);
}

Rc<BNType> TypeTranslator::type(CXType t, const std::vector<std::string>* parameter_names, int depth) {
  if (depth > kMaxDepth) throw TranslateError{"types nested too deeply"};
  const bool is_const = clang_api().clang_isConstQualifiedType(t);
  const bool is_volatile = clang_api().clang_isVolatileQualifiedType(t);
  return qualified(unqualified(t, parameter_names, depth), is_const, is_volatile);
}

Rc<BNType> TypeTranslator::unqualified(CXType t, const std::vector<std::string>* names, int depth) {
  switch (t.kind) {
    case CXType_Elaborated:
      return unqualified(clang_api().clang_Type_getNamedType(t), names, depth + 1);
    case CXType_Attributed:
      return unqualified(clang_api().clang_Type_getModifiedType(t), names, depth + 1);
    case CXType_Atomic:
      return unqualified(clang_api().clang_Type_getValueType(t), names, depth + 1);
    case CXType_Typedef: {
      CXCursor decl = clang_api().clang_getTypeDeclaration(t);
      // Built-in typedefs (the target's va_list) have no declaration to refer to by name.
      if (cursor_file(decl).empty())
        return type(clang_api().clang_getTypedefDeclUnderlyingType(decl), names, depth + 1);
      return named_reference(decl, t, TypedefNamedTypeClass);
    }
    case CXType_Record: {
      CXCursor decl = clang_api().clang_getTypeDeclaration(t);
      if (is_unnamed_tag(decl) || cursor_file(decl).empty()) {
        if (auto def = record_definition(decl, depth + 1)) return def;
        return blob(t);
      }
      const CXCursorKind kind = clang_api().clang_getCursorKind(decl);
      return named_reference(decl, t, kind == CXCursor_UnionDecl ? UnionNamedTypeClass
                                      : kind == CXCursor_ClassDecl ? ClassNamedTypeClass
                                                                   : StructNamedTypeClass);
    }
    case CXType_Enum: {
      CXCursor decl = clang_api().clang_getTypeDeclaration(t);
      if (is_unnamed_tag(decl)) {
        if (auto def = enum_definition(decl)) return def;
        return blob(t);
      }
      return named_reference(decl, t, EnumNamedTypeClass);
    }
    case CXType_Pointer:
    case CXType_BlockPointer:
    case CXType_LValueReference:
    case CXType_RValueReference: {
      Rc<BNType> target = type(clang_api().clang_getPointeeType(t), names, depth + 1);
      const BNReferenceType ref = t.kind == CXType_LValueReference   ? ReferenceReferenceType
                                  : t.kind == CXType_RValueReference ? RValueReferenceType
                                                                     : PointerReferenceType;
      BNTypeWithConfidence child = confident(target);
      BNBoolWithConfidence no{false, kFull};
      uint64_t width = size_of(t);
      if (!width) width = arch_address_size(arch_);
      Rc<BNType> p = adopt(BNCreatePointerTypeOfWidth(width, &child, &no, &no, ref));
      if (arch_ && width == arch_->address_size) {
        auto copy = p->clone();
        copy->arch = arch_;
        p = copy;
      }
      return aligned(p, align_of(t));
    }
    case CXType_ConstantArray:
    case CXType_IncompleteArray:
    case CXType_VariableArray:
    case CXType_DependentSizedArray: {
      Rc<BNType> element = type(clang_api().clang_getArrayElementType(t), nullptr, depth + 1);
      const long long n = t.kind == CXType_ConstantArray ? clang_api().clang_getArraySize(t) : 0;
      BNTypeWithConfidence child = confident(element);
      return adopt(BNCreateArrayType(&child, n > 0 ? static_cast<uint64_t>(n) : 0));
    }
    case CXType_FunctionProto:
    case CXType_FunctionNoProto:
      return function(t, names, depth);
    default:
      return builtin(t);
  }
}

Rc<BNType> TypeTranslator::builtin(CXType t) {
  const uint64_t width = size_of(t);
  const size_t alignment = align_of(t);
  auto integer = [&](bool is_signed, const char* alt = "") {
    BNBoolWithConfidence sign{is_signed, kFull};
    return aligned(adopt(BNCreateIntegerType(width, &sign, alt)), alignment);
  };
  switch (t.kind) {
    case CXType_Void: return adopt(BNCreateVoidType());
    case CXType_Bool: return aligned(adopt(BNCreateBoolType()), alignment);
    // Plain char is its own type whose sign depends on the target; it keeps its C spelling.
    case CXType_Char_U: return integer(false, "char");
    case CXType_Char_S: return integer(true, "char");
    case CXType_SChar:
    case CXType_Short:
    case CXType_Int:
    case CXType_Long:
    case CXType_LongLong:
    case CXType_Int128: return integer(true);
    case CXType_UChar:
    case CXType_UShort:
    case CXType_UInt:
    case CXType_ULong:
    case CXType_ULongLong:
    case CXType_UInt128: return integer(false);
    case CXType_WChar:
    case CXType_Char16:
    case CXType_Char32: return aligned(adopt(BNCreateWideCharType(width, "")), alignment);
    case CXType_Float:
    case CXType_Double:
    case CXType_Half:
    case CXType_Float16:
    case CXType_Float128: return aligned(adopt(BNCreateFloatType(width, "")), alignment);
    case CXType_LongDouble: return aligned(adopt(BNCreateFloatType(width, "long double")), alignment);
    default: return blob(t);
  }
}

// A type the host has no class for (vectors, complex numbers ...): an array of bytes of its size.
Rc<BNType> TypeTranslator::blob(CXType t) {
  const uint64_t width = size_of(t);
  if (!width) return adopt(BNCreateVoidType());
  BNBoolWithConfidence no{false, kFull};
  Rc<BNType> byte = adopt(BNCreateIntegerType(1, &no, ""));
  BNTypeWithConfidence child = confident(byte);
  return aligned(adopt(BNCreateArrayType(&child, width)), align_of(t));
}

Rc<BNType> TypeTranslator::function(CXType t, const std::vector<std::string>* names, int depth) {
  Rc<BNType> ret = type(clang_api().clang_getResultType(t), nullptr, depth + 1);
  std::vector<Rc<BNType>> arg_types;
  const int count = t.kind == CXType_FunctionProto ? clang_api().clang_getNumArgTypes(t) : 0;
  for (int i = 0; i < count; ++i)
    arg_types.push_back(type(clang_api().clang_getArgType(t, static_cast<unsigned>(i)), nullptr, depth + 1));
  const bool use_names = names && names->size() == arg_types.size();
  std::vector<BNFunctionParameter> params(arg_types.size());
  for (size_t i = 0; i < arg_types.size(); ++i) {
    params[i].name = const_cast<char*>(use_names ? (*names)[i].c_str() : "");
    params[i].type = arg_types[i].get();
    params[i].typeConfidence = kFull;
    params[i].defaultLocation = true;
    params[i].location = BNValueLocation{false, {}};
  }
  BNReturnValue rv{ret.get(), kFull, true, BNValueLocation{false, {}}};
  BNCallingConventionWithConfidence cc{platform_ ? platform_->default_cc : nullptr,
                                       static_cast<uint8_t>(platform_ && platform_->default_cc ? kFull : 0)};
  BNBoolWithConfidence varargs{t.kind == CXType_FunctionProto && clang_api().clang_isFunctionTypeVariadic(t) != 0,
                               kFull};
  BNOffsetWithConfidence adjust{0, 0};
  return adopt(BNCreateFunctionType(&rv, &cc, params.data(), params.size(), &varargs, &adjust));
}

Rc<BNType> TypeTranslator::named_reference(CXCursor decl, CXType t, BNNamedTypeReferenceClass cls) {
  KnownName ref;
  if (auto known = known_ ? known_(decl) : std::nullopt) {
    ref = std::move(*known);
  } else {
    ref.name.components = {take_cx_string(clang_api().clang_getCursorSpelling(decl))};
    ref.id = type_id(ref.name);
    ref.cls = cls;
    CXType canonical = clang_api().clang_getCanonicalType(t);
    ref.width = size_of(canonical);
    ref.alignment = align_of(canonical);
  }
  BNQualifiedName name{};
  std::vector<char*> components;
  for (auto& c : ref.name.components) components.push_back(c.data());
  name.components = components.data();
  name.count = components.size();
  name.join = ref.name.join.data();
  BNNamedTypeReference* r = BNCreateNamedTypeReferenceFrom(ref.cls, ref.id.c_str(), &name);
  if (!r) throw TranslateError{"the core could not make a named type reference"};
  BNBoolWithConfidence no{false, 0};
  BNType* out = BNCreateNamedTypeReference(r, ref.width, ref.alignment, &no, &no);
  BNFreeNamedTypeReference(r);
  return adopt(out);
}

Rc<BNType> TypeTranslator::record_definition(CXCursor declaration, int depth) {
  if (depth > kMaxDepth) throw TranslateError{"types nested too deeply"};
  CXCursor decl = clang_api().clang_getCursorDefinition(declaration);
  if (clang_api().clang_Cursor_isNull(decl)) return nullptr;
  CXType record = clang_api().clang_getCursorType(decl);
  const CXCursorKind kind = clang_api().clang_getCursorKind(decl);
  const BNStructureVariant variant = kind == CXCursor_UnionDecl   ? UnionStructureType
                                     : kind == CXCursor_ClassDecl ? ClassStructureType
                                                                  : StructStructureType;
  const std::vector<CXCursor> parts = children(decl);
  const bool packed = std::any_of(parts.begin(), parts.end(),
                                  [](CXCursor c) { return clang_api().clang_getCursorKind(c) == CXCursor_PackedAttr; });
  BNStructureBuilder* builder = BNCreateStructureBuilderWithOptions(variant, packed);
  if (!builder) throw TranslateError{"the core could not make a structure"};
  struct BuilderOwner {
    BNStructureBuilder* b;
    ~BuilderOwner() { BNFreeStructureBuilder(b); }
  } owner{builder};

  for (size_t i = 0; i < parts.size(); ++i) {
    CXCursor c = parts[i];
    const CXCursorKind k = clang_api().clang_getCursorKind(c);
    std::string name;
    Rc<BNType> member;
    uint64_t bit_offset = 0;
    uint8_t bit_width = 0;
    if (k == CXCursor_FieldDecl) {
      name = take_cx_string(clang_api().clang_getCursorSpelling(c));
      const long long offset = clang_api().clang_Cursor_getOffsetOfField(c);
      if (offset < 0) throw TranslateError{fmt::format("no layout for field '{}'", name)};
      bit_offset = static_cast<uint64_t>(offset);
      if (clang_api().clang_Cursor_isBitField(c)) {
        const int w = clang_api().clang_getFieldDeclBitWidth(c);
        bit_width = static_cast<uint8_t>(std::clamp(w, 0, 255));
        if (bit_width == 0) continue;  // an unnamed zero-width field only aligns the next one
      }
      const std::vector<std::string> pnames = parameter_names(c);
      member = type(clang_api().clang_getCursorType(c), pnames.empty() ? nullptr : &pnames, depth + 1);
    } else if ((k == CXCursor_StructDecl || k == CXCursor_UnionDecl) &&
               clang_api().clang_Cursor_isAnonymousRecordDecl(c)) {
      // An anonymous structure or union member: its fields belong to the enclosing record.
      auto offset = anonymous_member_offset(record, c);
      if (!offset) continue;
      bit_offset = *offset;
      member = record_definition(c, depth + 1);
      if (!member) continue;
    } else {
      continue;
    }
    BNTypeWithConfidence t = confident(member);
    const uint64_t byte = bit_offset / 8;
    const uint8_t bit = bit_width ? static_cast<uint8_t>(bit_offset % 8) : 0;
    BNAddStructureBuilderMemberAtOffset(builder, &t, name.c_str(), byte, false, NoAccess, NoScope, bit, bit_width);
  }
  BNSetStructureBuilderWidth(builder, size_of(record));
  BNSetStructureBuilderAlignment(builder, align_of(record));
  BNStructure* s = BNFinalizeStructureBuilder(builder);
  if (!s) throw TranslateError{"the core could not finish a structure"};
  Rc<BNType> out = adopt(BNCreateStructureType(s));
  BNFreeStructure(s);
  out = aligned(out, align_of(record));
  const std::string tag = take_cx_string(clang_api().clang_getCursorSpelling(decl));
  if (!is_unnamed_tag(decl) && !tag.empty()) out = with_registered_name(out, Name{{tag}});
  return out;
}

Rc<BNType> TypeTranslator::enum_definition(CXCursor declaration) {
  CXCursor decl = clang_api().clang_getCursorDefinition(declaration);
  if (clang_api().clang_Cursor_isNull(decl)) return nullptr;
  CXType integer = clang_api().clang_getEnumDeclIntegerType(decl);
  const bool is_signed =
      clang_api().clang_Type_getSizeOf(integer) > 0 &&
      (integer.kind == CXType_Int || integer.kind == CXType_Long || integer.kind == CXType_LongLong ||
       integer.kind == CXType_Short || integer.kind == CXType_SChar || integer.kind == CXType_Char_S);
  BNEnumerationBuilder* builder = BNCreateEnumerationBuilder();
  if (!builder) throw TranslateError{"the core could not make an enumeration"};
  for (CXCursor c : children(decl)) {
    if (clang_api().clang_getCursorKind(c) != CXCursor_EnumConstantDecl) continue;
    const std::string name = take_cx_string(clang_api().clang_getCursorSpelling(c));
    const uint64_t value = is_signed ? static_cast<uint64_t>(clang_api().clang_getEnumConstantDeclValue(c))
                                     : clang_api().clang_getEnumConstantDeclUnsignedValue(c);
    BNAddEnumerationBuilderMemberWithValue(builder, name.c_str(), value);
  }
  BNEnumeration* e = BNFinalizeEnumerationBuilder(builder);
  BNFreeEnumerationBuilder(builder);
  if (!e) throw TranslateError{"the core could not finish an enumeration"};
  CXType t = clang_api().clang_getCursorType(decl);
  BNBoolWithConfidence sign{is_signed, kFull};
  Rc<BNType> out = adopt(BNCreateEnumerationType(arch_, e, size_of(t) ? size_of(t) : 4, &sign));
  BNFreeEnumeration(e);
  out = aligned(out, align_of(t));
  const std::string tag = take_cx_string(clang_api().clang_getCursorSpelling(decl));
  if (!is_unnamed_tag(decl) && !tag.empty()) out = with_registered_name(out, Name{{tag}});
  return out;
}

}  // namespace bncore
