#pragma once
// Types: immutable, counted values shared by reference (BNNewTypeReference / BNFreeType).
// Structures, enumerations and named type references are made through builders and are
// immutable once finalized. Values that the analysis may be unsure of travel with a confidence,
// 0 (a guess) to 255 (certain).
//
// Ownership across this interface:
// - Inputs are borrowed: the core takes its own references to whatever it keeps.
// - Handles returned by BNCreate... / BNGet... are new counted references owned by the caller.
// - Strings and arrays returned are heap copies released by the matching free function.
#include "binaryninjacore/base.h"
#include "binaryninjacore/names.h"

BN_BEGIN_DECLS

typedef enum BNTypeClass {
  VoidTypeClass = 0,
  BoolTypeClass = 1,
  IntegerTypeClass = 2,
  FloatTypeClass = 3,
  StructureTypeClass = 4,
  EnumerationTypeClass = 5,
  PointerTypeClass = 6,
  ArrayTypeClass = 7,
  FunctionTypeClass = 8,
  VarArgsTypeClass = 9,
  ValueTypeClass = 10,
  NamedTypeReferenceClass = 11,
  WideCharTypeClass = 12,
  FragmentTypeClass = 13,
} BNTypeClass;

// The variant of a structure: its keyword.
typedef enum BNStructureVariant {
  ClassStructureType = 0,
  StructStructureType = 1,
  UnionStructureType = 2,
} BNStructureVariant;

// What a named type reference says about the type it names; decides the keyword printed before
// the name.
typedef enum BNNamedTypeReferenceClass {
  UnknownNamedTypeClass = 0,
  TypedefNamedTypeClass = 1,
  ClassNamedTypeClass = 2,
  StructNamedTypeClass = 3,
  UnionNamedTypeClass = 4,
  EnumNamedTypeClass = 5,
} BNNamedTypeReferenceClass;

typedef enum BNReferenceType {
  PointerReferenceType = 0,
  ReferenceReferenceType = 1,
  RValueReferenceType = 2,
  NoReference = 3,
} BNReferenceType;

typedef enum BNMemberAccess {
  NoAccess = 0,
  PrivateAccess = 1,
  ProtectedAccess = 2,
  PublicAccess = 3,
} BNMemberAccess;

typedef enum BNMemberScope {
  NoScope = 0,
  StaticScope = 1,
  VirtualScope = 2,
  ThunkScope = 3,
  FriendScope = 4,
} BNMemberScope;

typedef enum BNVariableSourceType {
  StackVariableSourceType = 0,
  RegisterVariableSourceType = 1,
  FlagVariableSourceType = 2,
} BNVariableSourceType;

// Values with confidence.
typedef struct BNBoolWithConfidence {
  bool value;
  uint8_t confidence;
} BNBoolWithConfidence;

typedef struct BNOffsetWithConfidence {
  int64_t value;
  uint8_t confidence;
} BNOffsetWithConfidence;

// `type` may be null (no type).
typedef struct BNTypeWithConfidence {
  BNType* type;
  uint8_t confidence;
} BNTypeWithConfidence;

// `convention` may be null (none).
typedef struct BNCallingConventionWithConfidence {
  BNCallingConvention* convention;
  uint8_t confidence;
} BNCallingConventionWithConfidence;

// A storage place: a stack slot (storage = offset), a register (storage = the architecture's
// register number) or a flag.
typedef struct BNVariable {
  BNVariableSourceType type;
  uint32_t index;
  int64_t storage;
} BNVariable;

// Where a value lives; `valid` is false for "nowhere known".
typedef struct BNValueLocation {
  bool valid;
  BNVariable variable;
} BNValueLocation;

// A function parameter. When `defaultLocation` is set and the function type has a calling
// convention, the core fills `location` from the convention when the type is made: parameters
// that fit a register take the convention's next integer (or float) argument register (by
// position where the convention reserves stack for its register arguments), the rest stack slots
// above the return address. The return value's default location is the integer return register.
typedef struct BNFunctionParameter {
  char* name;
  BNType* type;  // may be null
  uint8_t typeConfidence;
  bool defaultLocation;
  BNValueLocation location;
} BNFunctionParameter;

typedef struct BNReturnValue {
  BNType* type;  // may be null (void)
  uint8_t confidence;
  bool defaultLocation;
  BNValueLocation location;
} BNReturnValue;

typedef struct BNStructureMember {
  BNType* type;
  uint8_t typeConfidence;
  char* name;
  uint64_t offset;      // bytes from the start of the structure
  uint8_t bitPosition;  // first bit within the byte at `offset` (bit fields)
  uint8_t bitWidth;     // 0 for an ordinary member
  BNMemberAccess access;
  BNMemberScope scope;
} BNStructureMember;

typedef struct BNEnumerationMember {
  char* name;
  uint64_t value;
  bool isDefault;  // the value was given by the builder, not by the caller
} BNEnumerationMember;

typedef struct BNQualifiedNameAndType {
  BNQualifiedName name;
  BNType* type;
} BNQualifiedNameAndType;

// --- types -------------------------------------------------------------------------------------

BINARYNINJACOREAPI BNType* BNNewTypeReference(BNType* type);
BINARYNINJACOREAPI void BNFreeType(BNType* type);

BINARYNINJACOREAPI BNType* BNCreateVoidType(void);
BINARYNINJACOREAPI BNType* BNCreateBoolType(void);
// `altName` (may be null or empty) replaces the generated text ("int32_t") of the type.
BINARYNINJACOREAPI BNType* BNCreateIntegerType(size_t width, const BNBoolWithConfidence* sign,
                                               const char* altName);
BINARYNINJACOREAPI BNType* BNCreateFloatType(size_t width, const char* altName);
BINARYNINJACOREAPI BNType* BNCreateWideCharType(size_t width, const char* altName);
// A pointer as wide as the architecture's addresses (8 bytes when `arch` is null).
BINARYNINJACOREAPI BNType* BNCreatePointerType(BNArchitecture* arch, const BNTypeWithConfidence* type,
                                               const BNBoolWithConfidence* cnst,
                                               const BNBoolWithConfidence* vltl, BNReferenceType refType);
BINARYNINJACOREAPI BNType* BNCreatePointerTypeOfWidth(size_t width, const BNTypeWithConfidence* type,
                                                      const BNBoolWithConfidence* cnst,
                                                      const BNBoolWithConfidence* vltl,
                                                      BNReferenceType refType);
BINARYNINJACOREAPI BNType* BNCreateArrayType(const BNTypeWithConfidence* type, uint64_t elements);
BINARYNINJACOREAPI BNType* BNCreateStructureType(BNStructure* s);
// `width` 0 takes the architecture's default integer size (4 without an architecture).
BINARYNINJACOREAPI BNType* BNCreateEnumerationType(BNArchitecture* arch, BNEnumeration* e, size_t width,
                                                   const BNBoolWithConfidence* isSigned);
BINARYNINJACOREAPI BNType* BNCreateNamedTypeReference(BNNamedTypeReference* ref, size_t width,
                                                      size_t align, const BNBoolWithConfidence* cnst,
                                                      const BNBoolWithConfidence* vltl);
// Null `returnValue`, `callingConvention`, `varArg` or `stackAdjust` mean void / none / false /
// 0, each at confidence 0.
BINARYNINJACOREAPI BNType* BNCreateFunctionType(const BNReturnValue* returnValue,
                                                const BNCallingConventionWithConfidence* callingConvention,
                                                const BNFunctionParameter* params, size_t paramCount,
                                                const BNBoolWithConfidence* varArg,
                                                const BNOffsetWithConfidence* stackAdjust);
BINARYNINJACOREAPI BNType* BNCreateVarArgsType(void);
// The same type with its own const / volatile flags replaced.
BINARYNINJACOREAPI BNType* BNCreateTypeWithQualifiers(BNType* type, const BNBoolWithConfidence* cnst,
                                                      const BNBoolWithConfidence* vltl);

// Queries. Every query accepts a null type and answers as for void.
BINARYNINJACOREAPI BNTypeClass BNGetTypeClass(BNType* type);
BINARYNINJACOREAPI uint64_t BNGetTypeWidth(BNType* type);
BINARYNINJACOREAPI size_t BNGetTypeAlignment(BNType* type);
BINARYNINJACOREAPI BNBoolWithConfidence BNIsTypeSigned(BNType* type);
BINARYNINJACOREAPI BNBoolWithConfidence BNIsTypeConst(BNType* type);
BINARYNINJACOREAPI BNBoolWithConfidence BNIsTypeVolatile(BNType* type);
// Pointer: its target; array: its element; function: its return type. Null type otherwise.
BINARYNINJACOREAPI BNTypeWithConfidence BNGetChildType(BNType* type);
BINARYNINJACOREAPI BNReferenceType BNGetTypeReferenceType(BNType* type);
BINARYNINJACOREAPI uint64_t BNGetTypeElementCount(BNType* type);
// Counted references, null when the type has none.
BINARYNINJACOREAPI BNStructure* BNGetTypeStructure(BNType* type);
BINARYNINJACOREAPI BNEnumeration* BNGetTypeEnumeration(BNType* type);
BINARYNINJACOREAPI BNNamedTypeReference* BNGetTypeNamedTypeReference(BNType* type);
// The registered name of a structure or enumeration type, or the name of a named type
// reference; empty otherwise.
BINARYNINJACOREAPI BNQualifiedName BNTypeGetStructureName(BNType* type);
// The name the type was defined under in a view; empty when none.
BINARYNINJACOREAPI BNQualifiedName BNTypeGetTypeName(BNType* type);
BINARYNINJACOREAPI char* BNGetTypeAlternateName(BNType* type);
// The type's text (deterministic; `platform` may be null and does not change the text).
BINARYNINJACOREAPI char* BNGetTypeString(BNType* type, BNPlatform* platform, BNTokenEscapingType escaping);
BINARYNINJACOREAPI BNFunctionParameter* BNGetTypeParameters(BNType* type, size_t* count);
BINARYNINJACOREAPI void BNFreeTypeParameterList(BNFunctionParameter* params, size_t count);
BINARYNINJACOREAPI BNReturnValue BNGetTypeReturnValue(BNType* type);
// Releases the type reference a BNReturnValue holds.
BINARYNINJACOREAPI void BNFreeReturnValue(BNReturnValue* value);
// The convention is a new reference (release with BNFreeCallingConvention), null when none.
BINARYNINJACOREAPI BNCallingConventionWithConfidence BNGetTypeCallingConvention(BNType* type);
BINARYNINJACOREAPI BNBoolWithConfidence BNTypeHasVariableArguments(BNType* type);
BINARYNINJACOREAPI BNOffsetWithConfidence BNGetTypeStackAdjustment(BNType* type);
// Deep value equality (class, sizes, flags and confidences, names, members, parameters ...).
BINARYNINJACOREAPI bool BNTypesEqual(BNType* a, BNType* b);

// --- structures --------------------------------------------------------------------------------
// Layout rules: an appended member goes at the current width (aligned to its type's alignment
// unless the structure is packed; at 0 in a union). The width is the largest member end, a bit
// field ending at the byte that holds its last bit, unless a larger width is set. Members are kept
// in order of their starting bit; members starting at the same bit keep their insertion order.

BINARYNINJACOREAPI BNStructureBuilder* BNCreateStructureBuilder(void);
BINARYNINJACOREAPI BNStructureBuilder* BNCreateStructureBuilderWithOptions(BNStructureVariant type,
                                                                           bool packed);
// A builder holding a copy of a finished structure's members and layout.
BINARYNINJACOREAPI BNStructureBuilder* BNCreateStructureBuilderFromStructure(BNStructure* s);
BINARYNINJACOREAPI void BNFreeStructureBuilder(BNStructureBuilder* builder);
BINARYNINJACOREAPI void BNSetStructureBuilderPacked(BNStructureBuilder* builder, bool packed);
BINARYNINJACOREAPI bool BNIsStructureBuilderPacked(BNStructureBuilder* builder);
BINARYNINJACOREAPI void BNSetStructureBuilderType(BNStructureBuilder* builder, BNStructureVariant type);
BINARYNINJACOREAPI BNStructureVariant BNGetStructureBuilderType(BNStructureBuilder* builder);
BINARYNINJACOREAPI void BNSetStructureBuilderWidth(BNStructureBuilder* builder, uint64_t width);
BINARYNINJACOREAPI uint64_t BNGetStructureBuilderWidth(BNStructureBuilder* builder);
BINARYNINJACOREAPI void BNSetStructureBuilderAlignment(BNStructureBuilder* builder, size_t align);
BINARYNINJACOREAPI size_t BNGetStructureBuilderAlignment(BNStructureBuilder* builder);
BINARYNINJACOREAPI void BNAddStructureBuilderMember(BNStructureBuilder* builder,
                                                    const BNTypeWithConfidence* type, const char* name,
                                                    BNMemberAccess access, BNMemberScope scope);
// Adds a member at a byte offset (and, for a bit field, a bit position and a bit width). With
// `overwriteExisting` every member whose bits overlap the new member's is removed first.
BINARYNINJACOREAPI void BNAddStructureBuilderMemberAtOffset(BNStructureBuilder* builder,
                                                            const BNTypeWithConfidence* type,
                                                            const char* name, uint64_t offset,
                                                            bool overwriteExisting, BNMemberAccess access,
                                                            BNMemberScope scope, uint8_t bitPosition,
                                                            uint8_t bitWidth);
BINARYNINJACOREAPI void BNRemoveStructureBuilderMember(BNStructureBuilder* builder, size_t index);
BINARYNINJACOREAPI BNStructureMember* BNGetStructureBuilderMembers(BNStructureBuilder* builder,
                                                                   size_t* count);
BINARYNINJACOREAPI BNStructure* BNFinalizeStructureBuilder(BNStructureBuilder* builder);

BINARYNINJACOREAPI BNStructure* BNNewStructureReference(BNStructure* s);
BINARYNINJACOREAPI void BNFreeStructure(BNStructure* s);
BINARYNINJACOREAPI BNStructureMember* BNGetStructureMembers(BNStructure* s, size_t* count);
BINARYNINJACOREAPI void BNFreeStructureMemberList(BNStructureMember* members, size_t count);
BINARYNINJACOREAPI uint64_t BNGetStructureWidth(BNStructure* s);
BINARYNINJACOREAPI size_t BNGetStructureAlignment(BNStructure* s);
BINARYNINJACOREAPI BNStructureVariant BNGetStructureType(BNStructure* s);
BINARYNINJACOREAPI bool BNIsStructurePacked(BNStructure* s);

// --- enumerations ------------------------------------------------------------------------------

BINARYNINJACOREAPI BNEnumerationBuilder* BNCreateEnumerationBuilder(void);
BINARYNINJACOREAPI BNEnumerationBuilder* BNCreateEnumerationBuilderFromEnumeration(BNEnumeration* e);
BINARYNINJACOREAPI void BNFreeEnumerationBuilder(BNEnumerationBuilder* builder);
// The next value: one more than the last member's, 0 for the first member.
BINARYNINJACOREAPI void BNAddEnumerationBuilderMember(BNEnumerationBuilder* builder, const char* name);
BINARYNINJACOREAPI void BNAddEnumerationBuilderMemberWithValue(BNEnumerationBuilder* builder,
                                                               const char* name, uint64_t value);
BINARYNINJACOREAPI BNEnumerationMember* BNGetEnumerationBuilderMembers(BNEnumerationBuilder* builder,
                                                                       size_t* count);
BINARYNINJACOREAPI BNEnumeration* BNFinalizeEnumerationBuilder(BNEnumerationBuilder* builder);

BINARYNINJACOREAPI BNEnumeration* BNNewEnumerationReference(BNEnumeration* e);
BINARYNINJACOREAPI void BNFreeEnumeration(BNEnumeration* e);
BINARYNINJACOREAPI BNEnumerationMember* BNGetEnumerationMembers(BNEnumeration* e, size_t* count);
BINARYNINJACOREAPI void BNFreeEnumerationMemberList(BNEnumerationMember* members, size_t count);

// --- named type references ---------------------------------------------------------------------

BINARYNINJACOREAPI BNNamedTypeReferenceBuilder* BNCreateNamedTypeBuilder(BNNamedTypeReferenceClass cls,
                                                                         const char* id,
                                                                         const BNQualifiedName* name);
BINARYNINJACOREAPI void BNFreeNamedTypeReferenceBuilder(BNNamedTypeReferenceBuilder* builder);
BINARYNINJACOREAPI void BNSetNamedTypeReferenceBuilderTypeClass(BNNamedTypeReferenceBuilder* builder,
                                                                BNNamedTypeReferenceClass cls);
BINARYNINJACOREAPI void BNSetNamedTypeReferenceBuilderTypeId(BNNamedTypeReferenceBuilder* builder,
                                                             const char* id);
BINARYNINJACOREAPI void BNSetNamedTypeReferenceBuilderName(BNNamedTypeReferenceBuilder* builder,
                                                           const BNQualifiedName* name);
BINARYNINJACOREAPI BNNamedTypeReference* BNFinalizeNamedTypeReferenceBuilder(
    BNNamedTypeReferenceBuilder* builder);
// A finished reference in one call.
BINARYNINJACOREAPI BNNamedTypeReference* BNCreateNamedTypeReferenceFrom(BNNamedTypeReferenceClass cls,
                                                                        const char* id,
                                                                        const BNQualifiedName* name);

BINARYNINJACOREAPI BNNamedTypeReference* BNNewNamedTypeReference(BNNamedTypeReference* ref);
BINARYNINJACOREAPI void BNFreeNamedTypeReference(BNNamedTypeReference* ref);
BINARYNINJACOREAPI BNNamedTypeReferenceClass BNGetTypeReferenceClass(BNNamedTypeReference* ref);
BINARYNINJACOREAPI char* BNGetTypeReferenceId(BNNamedTypeReference* ref);
BINARYNINJACOREAPI BNQualifiedName BNGetTypeReferenceName(BNNamedTypeReference* ref);

// --- types of a view ---------------------------------------------------------------------------
// A view keeps its types by id; each id has one name, and a name belongs to one id (defining a
// name under a new id removes the type that held it). The view stores a copy of the given type
// carrying the registered name.

// A deterministic id (in the form of a name-based UUID) for `name` defined by `source`.
BINARYNINJACOREAPI char* BNGenerateAutoTypeId(const char* source, const BNQualifiedName* name);
// Defines an auto type; redefining the id replaces its name and type. Returns the registered name.
BINARYNINJACOREAPI BNQualifiedName BNDefineAnalysisType(BNBinaryView* view, const char* id,
                                                        const BNQualifiedName* defaultName, BNType* type);
// Defines a user type under `name` (its id derived from the name).
BINARYNINJACOREAPI void BNDefineUserAnalysisType(BNBinaryView* view, const BNQualifiedName* name,
                                                 BNType* type);
BINARYNINJACOREAPI void BNUndefineAnalysisType(BNBinaryView* view, const char* id);
BINARYNINJACOREAPI void BNUndefineUserAnalysisType(BNBinaryView* view, const BNQualifiedName* name);
// Counted references, null when the view has no such type.
BINARYNINJACOREAPI BNType* BNGetAnalysisTypeByName(BNBinaryView* view, const BNQualifiedName* name);
BINARYNINJACOREAPI BNType* BNGetAnalysisTypeById(BNBinaryView* view, const char* id);
// The type a reference names: by its id first, then by its name.
BINARYNINJACOREAPI BNType* BNGetAnalysisTypeByRef(BNBinaryView* view, BNNamedTypeReference* ref);
// The id of the type defined under `name`; empty when none.
BINARYNINJACOREAPI char* BNGetAnalysisTypeId(BNBinaryView* view, const BNQualifiedName* name);
// The name of the type with `id`; empty when none.
BINARYNINJACOREAPI BNQualifiedName BNGetAnalysisTypeNameById(BNBinaryView* view, const char* id);
BINARYNINJACOREAPI bool BNIsAnalysisTypeAutoDefined(BNBinaryView* view, const BNQualifiedName* name);
// Every type of the view, ordered by qualified name.
BINARYNINJACOREAPI BNQualifiedNameAndType* BNGetAnalysisTypeList(BNBinaryView* view, size_t* count);
BINARYNINJACOREAPI void BNFreeTypeList(BNQualifiedNameAndType* types, size_t count);

BN_END_DECLS
