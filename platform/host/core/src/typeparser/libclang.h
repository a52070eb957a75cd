#pragma once
// The libclang functions the type parser calls, resolved from libclang when a parse first needs
// them. The core does not link libclang: a program that never parses a type never maps it (nor the
// large libraries it pulls in). Parsing a source file happens in a child process, so only that
// child loads it there.
#include <clang-c/Index.h>

#include <string>

namespace bncore {

// Every libclang function the parser uses; each is looked up by this name.
#define BNCORE_LIBCLANG_FUNCTIONS(X) \
  X(clang_Cursor_getOffsetOfField) \
  X(clang_Cursor_isAnonymous) \
  X(clang_Cursor_isAnonymousRecordDecl) \
  X(clang_Cursor_isBitField) \
  X(clang_Cursor_isNull) \
  X(clang_Type_getAlignOf) \
  X(clang_Type_getModifiedType) \
  X(clang_Type_getNamedType) \
  X(clang_Type_getOffsetOf) \
  X(clang_Type_getSizeOf) \
  X(clang_Type_getValueType) \
  X(clang_createIndex) \
  X(clang_disposeDiagnostic) \
  X(clang_disposeIndex) \
  X(clang_disposeString) \
  X(clang_disposeTranslationUnit) \
  X(clang_getArgType) \
  X(clang_getArrayElementType) \
  X(clang_getArraySize) \
  X(clang_getCString) \
  X(clang_getCanonicalType) \
  X(clang_getCursorDefinition) \
  X(clang_getCursorKind) \
  X(clang_getCursorLocation) \
  X(clang_getCursorSpelling) \
  X(clang_getCursorType) \
  X(clang_getDiagnostic) \
  X(clang_getDiagnosticLocation) \
  X(clang_getDiagnosticSeverity) \
  X(clang_getDiagnosticSpelling) \
  X(clang_getEnumConstantDeclUnsignedValue) \
  X(clang_getEnumConstantDeclValue) \
  X(clang_getEnumDeclIntegerType) \
  X(clang_getFieldDeclBitWidth) \
  X(clang_getFileName) \
  X(clang_getNullCursor) \
  X(clang_getNumArgTypes) \
  X(clang_getNumDiagnostics) \
  X(clang_getPointeeType) \
  X(clang_getPresumedLocation) \
  X(clang_getResultType) \
  X(clang_getSpellingLocation) \
  X(clang_getTranslationUnitCursor) \
  X(clang_getTypeDeclaration) \
  X(clang_getTypedefDeclUnderlyingType) \
  X(clang_isConstQualifiedType) \
  X(clang_isCursorDefinition) \
  X(clang_isFunctionTypeVariadic) \
  X(clang_isVolatileQualifiedType) \
  X(clang_parseTranslationUnit2) \
  X(clang_visitChildren)

// The resolved functions, with libclang's own names and signatures.
struct LibClang {
#define BNCORE_LIBCLANG_MEMBER(name) decltype(&::name) name = nullptr;
  BNCORE_LIBCLANG_FUNCTIONS(BNCORE_LIBCLANG_MEMBER)
#undef BNCORE_LIBCLANG_MEMBER
};

// Loads libclang and resolves every function, once per process. Null when that fails; `error`
// then says why, in words fit for a parse error.
const LibClang* load_libclang(std::string& error);

// The loaded functions. Every parse starts with `ClangUnit::parse`, which loads them (or fails
// cleanly), so the parser's other code can call them directly; called before that, this loads
// them itself and throws std::runtime_error if it cannot.
const LibClang& clang_api();

}  // namespace bncore
