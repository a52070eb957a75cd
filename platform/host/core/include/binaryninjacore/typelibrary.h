#pragma once
// Type libraries: named types and named objects (function prototypes) for an architecture and its
// platforms, written to and read from .bntl files (a versioned JSON document), and attached to
// views so that the view's type parser knows their names.
#include "binaryninjacore/base.h"
#include "binaryninjacore/names.h"
#include "binaryninjacore/types.h"

BN_BEGIN_DECLS

// A new empty library for `arch` (may be null).
BINARYNINJACOREAPI BNTypeLibrary* BNNewTypeLibrary(BNArchitecture* arch, const char* name);
BINARYNINJACOREAPI BNTypeLibrary* BNNewTypeLibraryReference(BNTypeLibrary* lib);
BINARYNINJACOREAPI void BNFreeTypeLibrary(BNTypeLibrary* lib);
BINARYNINJACOREAPI void BNFreeTypeLibraryList(BNTypeLibrary** libs, size_t count);

// Null (with a host-log message saying why) when the file is missing or not a valid library.
BINARYNINJACOREAPI BNTypeLibrary* BNLoadTypeLibraryFromFile(const char* path);
// Writes through a temporary file renamed into place; false (and a host-log message) on failure.
BINARYNINJACOREAPI bool BNWriteTypeLibraryToFile(BNTypeLibrary* lib, const char* path);

BINARYNINJACOREAPI char* BNGetTypeLibraryName(BNTypeLibrary* lib);
// Not counted (architectures live as long as the core); null when the library has none.
BINARYNINJACOREAPI BNArchitecture* BNGetTypeLibraryArchitecture(BNTypeLibrary* lib);
// Platform names, in the order they were added (BNFreeStringList).
BINARYNINJACOREAPI char** BNGetTypeLibraryPlatforms(BNTypeLibrary* lib, size_t* count);
BINARYNINJACOREAPI void BNAddTypeLibraryPlatform(BNTypeLibrary* lib, BNPlatform* platform);

// Adding under a name already present replaces its type. A finalized library refuses changes.
BINARYNINJACOREAPI void BNAddTypeLibraryNamedObject(BNTypeLibrary* lib, const BNQualifiedName* name,
                                                    BNType* type);
BINARYNINJACOREAPI void BNAddTypeLibraryNamedType(BNTypeLibrary* lib, const BNQualifiedName* name,
                                                  BNType* type);
// Counted references, null when the library has no such name.
BINARYNINJACOREAPI BNType* BNGetTypeLibraryNamedObject(BNTypeLibrary* lib, const BNQualifiedName* name);
BINARYNINJACOREAPI BNType* BNGetTypeLibraryNamedType(BNTypeLibrary* lib, const BNQualifiedName* name);
// Ordered by name; released with BNFreeTypeList.
BINARYNINJACOREAPI BNQualifiedNameAndType* BNGetTypeLibraryNamedObjects(BNTypeLibrary* lib, size_t* count);
BINARYNINJACOREAPI BNQualifiedNameAndType* BNGetTypeLibraryNamedTypes(BNTypeLibrary* lib, size_t* count);

// Marks the library complete: it is ready to be written and takes no further changes.
BINARYNINJACOREAPI void BNFinalizeTypeLibrary(BNTypeLibrary* lib);
BINARYNINJACOREAPI bool BNIsTypeLibraryFinalized(BNTypeLibrary* lib);

// Type libraries of a view. A view holds at most one library of a name; attaching another of the
// same name does nothing.
BINARYNINJACOREAPI void BNAddBinaryViewTypeLibrary(BNBinaryView* view, BNTypeLibrary* lib);
// A counted reference, or null when the view has no library of that name.
BINARYNINJACOREAPI BNTypeLibrary* BNGetBinaryViewTypeLibrary(BNBinaryView* view, const char* name);
// In the order they were attached (BNFreeTypeLibraryList).
BINARYNINJACOREAPI BNTypeLibrary** BNGetBinaryViewTypeLibraries(BNBinaryView* view, size_t* count);

BN_END_DECLS
