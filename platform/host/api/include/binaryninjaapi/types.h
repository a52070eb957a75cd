#pragma once
// Types: immutable values shared by reference, with the builders that make structures,
// enumerations and named type references.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binaryninjacore.h"
#include "binaryninjaapi/confidence.h"
#include "binaryninjaapi/names.h"
#include "binaryninjaapi/refcount.h"

namespace BinaryNinja {

class Architecture;
class Platform;
class CallingConvention;
class Type;
class Structure;
class Enumeration;
class NamedTypeReference;

// A storage place: a stack slot (storage = offset), a register (storage = register number) or a
// flag.
struct Variable {
  BNVariableSourceType type = StackVariableSourceType;
  uint32_t index = 0;
  int64_t storage = 0;

  Variable() = default;
  Variable(BNVariableSourceType t, uint32_t i, int64_t s) : type(t), index(i), storage(s) {}
  Variable(const BNVariable& v) : type(v.type), index(v.index), storage(v.storage) {}
  BNVariable ToAPIObject() const { return BNVariable{type, index, storage}; }
  bool operator==(const Variable& o) const = default;
  auto operator<=>(const Variable& o) const = default;
};

// Where a value lives: one variable, or nowhere known.
class ValueLocation {
public:
  ValueLocation() = default;
  ValueLocation(const Variable& variable) : variable_(variable) {}
  static ValueLocation FromAPIObject(const BNValueLocation& loc);
  BNValueLocation ToAPIObject() const;

  bool IsValid() const { return variable_.has_value(); }
  // The variable that holds parameter `index` when this is that parameter's location.
  std::optional<Variable> GetVariableForParameter(size_t index) const;
  // The variable that holds a function's return value when this is its location.
  std::optional<Variable> GetVariableForReturnValue() const { return variable_; }
  bool operator==(const ValueLocation& o) const = default;

private:
  std::optional<Variable> variable_;
};

struct FunctionParameter {
  std::string name;
  Confidence<Ref<Type>> type;
  // When set, the location is the calling convention's (filled in when the function type is made).
  bool defaultLocation = false;
  ValueLocation location;

  FunctionParameter() = default;
  FunctionParameter(const std::string& n, const Confidence<Ref<Type>>& t, bool defaultLoc = true,
                    const ValueLocation& loc = {})
      : name(n), type(t), defaultLocation(defaultLoc), location(loc) {}
};

struct ReturnValue {
  Confidence<Ref<Type>> type;
  bool defaultLocation = true;
  ValueLocation location;

  ReturnValue() = default;
  ReturnValue(const Confidence<Ref<Type>>& t, bool defaultLoc = true, const ValueLocation& loc = {})
      : type(t), defaultLocation(defaultLoc), location(loc) {}
};

struct QualifiedNameAndType {
  QualifiedName name;
  Ref<Type> type;
};

class Type : public CoreObject<BNType, BNNewTypeReference, BNFreeType> {
public:
  explicit Type(BNType* type);

  // --- construction ------------------------------------------------------------------------
  static Ref<Type> VoidType();
  static Ref<Type> BoolType();
  static Ref<Type> IntegerType(size_t width, const Confidence<bool>& sign, const std::string& altName = "");
  static Ref<Type> FloatType(size_t width, const std::string& altName = "");
  static Ref<Type> WideCharType(size_t width, const std::string& altName = "");
  // A pointer as wide as the architecture's addresses.
  static Ref<Type> PointerType(Architecture* arch, const Confidence<Ref<Type>>& type,
                               const Confidence<bool>& cnst = Confidence<bool>(false, 0),
                               const Confidence<bool>& vltl = Confidence<bool>(false, 0),
                               BNReferenceType refType = PointerReferenceType);
  static Ref<Type> PointerType(size_t width, const Confidence<Ref<Type>>& type,
                               const Confidence<bool>& cnst = Confidence<bool>(false, 0),
                               const Confidence<bool>& vltl = Confidence<bool>(false, 0),
                               BNReferenceType refType = PointerReferenceType);
  static Ref<Type> ArrayType(const Confidence<Ref<Type>>& type, uint64_t elements);
  static Ref<Type> StructureType(Structure* s);
  static Ref<Type> EnumerationType(Architecture* arch, Enumeration* e, size_t width = 0,
                                   const Confidence<bool>& isSigned = Confidence<bool>(false, 0));
  static Ref<Type> NamedType(NamedTypeReference* ref, size_t width = 0, size_t align = 1,
                             const Confidence<bool>& cnst = Confidence<bool>(false, 0),
                             const Confidence<bool>& vltl = Confidence<bool>(false, 0));
  // A reference to the type `type` defined under `name` with `id` (its class from the type).
  static Ref<Type> NamedType(const std::string& id, const QualifiedName& name, Type* type);
  static Ref<Type> FunctionType(const Confidence<Ref<Type>>& returnValue,
                                const Confidence<Ref<CallingConvention>>& callingConvention,
                                const std::vector<FunctionParameter>& params,
                                const Confidence<bool>& varArg = Confidence<bool>(false, 0),
                                const Confidence<int64_t>& stackAdjust = Confidence<int64_t>(0, 0));
  static Ref<Type> FunctionType(const ReturnValue& returnValue,
                                const Confidence<Ref<CallingConvention>>& callingConvention,
                                const std::vector<FunctionParameter>& params,
                                const Confidence<bool>& varArg = Confidence<bool>(false, 0),
                                const Confidence<int64_t>& stackAdjust = Confidence<int64_t>(0, 0));
  static Ref<Type> VarArgsType();
  // A deterministic id for `name` defined by `source`.
  static std::string GenerateAutoTypeId(const std::string& source, const QualifiedName& name);

  // --- queries -----------------------------------------------------------------------------
  BNTypeClass GetClass() const;
  uint64_t GetWidth() const;
  size_t GetAlignment() const;
  Confidence<bool> IsSigned() const;
  Confidence<bool> IsConst() const;
  Confidence<bool> IsVolatile() const;
  bool IsVoid() const { return GetClass() == VoidTypeClass; }
  bool IsBool() const { return GetClass() == BoolTypeClass; }
  bool IsInteger() const { return GetClass() == IntegerTypeClass; }
  bool IsFloat() const { return GetClass() == FloatTypeClass; }
  bool IsStructure() const { return GetClass() == StructureTypeClass; }
  bool IsEnumeration() const { return GetClass() == EnumerationTypeClass; }
  bool IsPointer() const { return GetClass() == PointerTypeClass; }
  bool IsArray() const { return GetClass() == ArrayTypeClass; }
  bool IsFunction() const { return GetClass() == FunctionTypeClass; }
  bool IsNamedTypeRefer() const { return GetClass() == NamedTypeReferenceClass; }
  bool IsWideChar() const { return GetClass() == WideCharTypeClass; }
  // Pointer target, array element or function return type.
  Confidence<Ref<Type>> GetChildType() const;
  Confidence<Ref<Type>> GetTarget() const { return GetChildType(); }
  Confidence<Ref<Type>> GetElementType() const { return GetChildType(); }
  Confidence<Ref<Type>> GetReturnType() const { return GetChildType(); }
  ReturnValue GetReturnValue() const;
  BNReferenceType GetReferenceType() const;
  uint64_t GetElementCount() const;
  Ref<Structure> GetStructure() const;
  Ref<Enumeration> GetEnumeration() const;
  Ref<NamedTypeReference> GetNamedTypeReference() const;
  std::vector<FunctionParameter> GetParameters() const;
  Confidence<Ref<CallingConvention>> GetCallingConvention() const;
  Confidence<bool> HasVariableArguments() const;
  Confidence<int64_t> GetStackAdjustment() const;
  // The type's text; deterministic.
  std::string GetString(Platform* platform = nullptr, BNTokenEscapingType escaping = NoTokenEscapingType) const;
  // The name the type was defined under in a view; empty when none.
  QualifiedName GetTypeName() const;
  // The registered name of a structure or enumeration, or the name a reference names.
  QualifiedName GetStructureName() const;
  std::string GetAlternateName() const;
  // A copy with other const / volatile flags.
  Ref<Type> WithQualifiers(const Confidence<bool>& cnst, const Confidence<bool>& vltl) const;
  Confidence<Ref<Type>> WithConfidence(uint8_t conf) const;

  // Deep value equality.
  bool operator==(const Type& other) const;
  bool operator!=(const Type& other) const { return !(*this == other); }
};

struct StructureMember {
  Ref<Type> type;
  uint8_t typeConfidence = BN_FULL_CONFIDENCE;
  std::string name;
  uint64_t offset = 0;
  uint8_t bitPosition = 0;
  uint8_t bitWidth = 0;
  BNMemberAccess access = NoAccess;
  BNMemberScope scope = NoScope;
};

class Structure : public CoreObject<BNStructure, BNNewStructureReference, BNFreeStructure> {
public:
  explicit Structure(BNStructure* s);

  std::vector<StructureMember> GetMembers() const;
  uint64_t GetWidth() const;
  size_t GetAlignment() const;
  BNStructureVariant GetStructureType() const;
  bool IsPacked() const;
  bool IsUnion() const { return GetStructureType() == UnionStructureType; }
};

// A structure under construction. Owns its core builder.
class StructureBuilder {
public:
  StructureBuilder();
  StructureBuilder(BNStructureVariant type, bool packed = false);
  // Takes over a core builder (BNCreateStructureBuilder...).
  explicit StructureBuilder(BNStructureBuilder* builder);
  // Starts from a finished structure.
  explicit StructureBuilder(Structure* s);
  StructureBuilder(const StructureBuilder&) = delete;
  StructureBuilder& operator=(const StructureBuilder&) = delete;
  StructureBuilder(StructureBuilder&& o) noexcept;
  StructureBuilder& operator=(StructureBuilder&& o) noexcept;
  ~StructureBuilder();

  BNStructureBuilder* GetObject() const { return builder_; }

  // Appends after the members so far (aligned unless packed; at 0 in a union).
  StructureBuilder& AddMember(const Confidence<Ref<Type>>& type, const std::string& name,
                              BNMemberAccess access = NoAccess, BNMemberScope scope = NoScope);
  StructureBuilder& AddMemberAtOffset(const Confidence<Ref<Type>>& type, const std::string& name, uint64_t offset,
                                      bool overwriteExisting = true, BNMemberAccess access = NoAccess,
                                      BNMemberScope scope = NoScope, uint8_t bitPosition = 0,
                                      uint8_t bitWidth = 0);
  // A bit field at `bitOffset` bits from the start of the structure: byte offset bitOffset / 8,
  // bit position bitOffset % 8.
  StructureBuilder& AddMemberAtBitOffset(const Confidence<Ref<Type>>& type, const std::string& name,
                                         uint64_t bitOffset, uint8_t bitWidth, bool overwriteExisting = true,
                                         BNMemberAccess access = NoAccess, BNMemberScope scope = NoScope);
  StructureBuilder& RemoveMember(size_t index);
  StructureBuilder& SetPacked(bool packed);
  StructureBuilder& SetStructureType(BNStructureVariant type);
  StructureBuilder& SetWidth(uint64_t width);
  StructureBuilder& SetAlignment(size_t align);
  bool IsPacked() const;
  BNStructureVariant GetStructureType() const;
  uint64_t GetWidth() const;
  size_t GetAlignment() const;
  std::vector<StructureMember> GetMembers() const;
  Ref<Structure> Finalize() const;

private:
  BNStructureBuilder* builder_ = nullptr;
};

struct EnumerationMember {
  std::string name;
  uint64_t value = 0;
  bool isDefault = false;
};

class Enumeration : public CoreObject<BNEnumeration, BNNewEnumerationReference, BNFreeEnumeration> {
public:
  explicit Enumeration(BNEnumeration* e);
  std::vector<EnumerationMember> GetMembers() const;
};

class EnumerationBuilder {
public:
  EnumerationBuilder();
  explicit EnumerationBuilder(Enumeration* e);
  EnumerationBuilder(const EnumerationBuilder&) = delete;
  EnumerationBuilder& operator=(const EnumerationBuilder&) = delete;
  ~EnumerationBuilder();

  BNEnumerationBuilder* GetObject() const { return builder_; }
  // The next value: one more than the last member's (0 for the first).
  EnumerationBuilder& AddMember(const std::string& name);
  EnumerationBuilder& AddMemberWithValue(const std::string& name, uint64_t value);
  std::vector<EnumerationMember> GetMembers() const;
  Ref<Enumeration> Finalize() const;

private:
  BNEnumerationBuilder* builder_ = nullptr;
};

class NamedTypeReference
    : public CoreObject<BNNamedTypeReference, BNNewNamedTypeReference, BNFreeNamedTypeReference> {
public:
  explicit NamedTypeReference(BNNamedTypeReference* ref);
  NamedTypeReference(BNNamedTypeReferenceClass cls, const std::string& id, const QualifiedName& name);

  BNNamedTypeReferenceClass GetTypeReferenceClass() const;
  std::string GetTypeId() const;
  QualifiedName GetName() const;
};

class NamedTypeReferenceBuilder {
public:
  NamedTypeReferenceBuilder(BNNamedTypeReferenceClass cls = UnknownNamedTypeClass, const std::string& id = "",
                            const QualifiedName& name = QualifiedName());
  NamedTypeReferenceBuilder(const NamedTypeReferenceBuilder&) = delete;
  NamedTypeReferenceBuilder& operator=(const NamedTypeReferenceBuilder&) = delete;
  ~NamedTypeReferenceBuilder();

  BNNamedTypeReferenceBuilder* GetObject() const { return builder_; }
  NamedTypeReferenceBuilder& SetTypeReferenceClass(BNNamedTypeReferenceClass cls);
  NamedTypeReferenceBuilder& SetTypeId(const std::string& id);
  NamedTypeReferenceBuilder& SetName(const QualifiedName& name);
  Ref<NamedTypeReference> Finalize() const;

private:
  BNNamedTypeReferenceBuilder* builder_ = nullptr;
};

}  // namespace BinaryNinja
