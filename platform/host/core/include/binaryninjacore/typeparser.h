#pragma once
// The C type parser: C source text for a platform's target, read by the core's own parser.
#include "binaryninjacore/base.h"
#include "binaryninjacore/names.h"
#include "binaryninjacore/types.h"

BN_BEGIN_DECLS

// What a source file declares, each list ordered by name: the types it (and the headers it
// includes) define, its variables and its functions. Released with BNFreeTypeParserResult.
typedef struct BNTypeParserResult {
  BNQualifiedNameAndType* types;
  size_t typeCount;
  BNQualifiedNameAndType* variables;
  size_t variableCount;
  BNQualifiedNameAndType* functions;
  size_t functionCount;
} BNTypeParserResult;

// Parses the C file at `fileName` for `platform` (sizes, alignments and layouts are those of the
// platform's target). Include directories that are empty texts are ignored. Types named in C
// become named type references whose ids are derived from `autoTypeSource` and the name.
// False with `*errors` holding the parser's error messages (one per line) when the file does not
// parse; `*errors` is a heap string (BNFreeString) in both cases, empty on success.
BINARYNINJACOREAPI bool BNParseTypesFromSourceFile(BNPlatform* platform, const char* fileName,
                                                   BNTypeParserResult* result, char** errors,
                                                   const char** includeDirs, size_t includeDirCount,
                                                   const char* autoTypeSource);
BINARYNINJACOREAPI void BNFreeTypeParserResult(BNTypeParserResult* result);

// Parses one C declaration ("int f(char* p)", "JNIEnv* env", "struct s { int x; }") for the
// view's default platform, with the view's types and those of its attached type libraries known
// by name (their names stay named type references in the result). `result` receives the declared
// name and its type (release with BNFreeQualifiedName / BNFreeType). With `importDependencies`,
// every type-library name the result uses, and those they use in turn, becomes a type of the view.
// Names in `allowRedefinition` may be declared anew by the text.
BINARYNINJACOREAPI bool BNParseTypeString(BNBinaryView* view, const char* text, BNQualifiedNameAndType* result,
                                          char** errors, const BNQualifiedName* allowRedefinition,
                                          size_t allowRedefinitionCount, bool importDependencies);

BN_END_DECLS
