#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define BN_EXTERN_C extern "C"
#define BN_BEGIN_DECLS extern "C" {
#define BN_END_DECLS }
#else
#define BN_EXTERN_C
#define BN_BEGIN_DECLS
#define BN_END_DECLS
#endif

// Every core entry point is exported from the core library with default visibility, whatever the
// visibility preset of the code that includes this header.
#define BINARYNINJACOREAPI __attribute__((visibility("default")))

// The core ABI version plug-ins must report from CorePluginABIVersion.
#define BN_CURRENT_CORE_ABI_VERSION 187

BN_BEGIN_DECLS

// Opaque handles.
typedef struct BNFileMetadata BNFileMetadata;
typedef struct BNBinaryView BNBinaryView;
typedef struct BNArchitecture BNArchitecture;
typedef struct BNPlatform BNPlatform;
typedef struct BNCallingConvention BNCallingConvention;
typedef struct BNType BNType;
typedef struct BNTypeBuilder BNTypeBuilder;
typedef struct BNStructure BNStructure;
typedef struct BNStructureBuilder BNStructureBuilder;
typedef struct BNEnumeration BNEnumeration;
typedef struct BNEnumerationBuilder BNEnumerationBuilder;
typedef struct BNNamedTypeReference BNNamedTypeReference;
typedef struct BNNamedTypeReferenceBuilder BNNamedTypeReferenceBuilder;
typedef struct BNSymbol BNSymbol;
typedef struct BNFunction BNFunction;
typedef struct BNBasicBlock BNBasicBlock;
typedef struct BNTagType BNTagType;
typedef struct BNTag BNTag;
typedef struct BNTypeLibrary BNTypeLibrary;
typedef struct BNLogger BNLogger;
typedef struct BNSaveSettings BNSaveSettings;
typedef struct BNDisassemblySettings BNDisassemblySettings;
typedef struct BNLinearViewObject BNLinearViewObject;
typedef struct BNLinearViewCursor BNLinearViewCursor;
typedef struct BNRelocation BNRelocation;

// Strings handed out by the core are released with BNFreeString; lists of strings with
// BNFreeStringList.
BINARYNINJACOREAPI char* BNAllocString(const char* text);
BINARYNINJACOREAPI void BNFreeString(char* text);
BINARYNINJACOREAPI void BNFreeStringList(char** texts, size_t count);

BN_END_DECLS
