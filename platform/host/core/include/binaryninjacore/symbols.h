#pragma once
// Symbols and comments of a view.
//
// A symbol names an address: its type says what lies there, its binding how visible it is. Every
// symbol lives in a name space (a qualified name joined with ":"). A null or empty name space
// means the view's default name space, "BNINTERNALNAMESPACE": symbols created without a name space
// land there, and lookups without one search it.
//
// A view keeps auto symbols (defined by loaders and analysis) and user symbols. Several symbols
// may share an address; a lookup by address prefers a user symbol, then the auto symbol with the
// strongest binding (global, weak, local, none), then the one defined first.
#include "binaryninjacore/base.h"
#include "binaryninjacore/names.h"

BN_BEGIN_DECLS

#define BN_DEFAULT_NAME_SPACE "BNINTERNALNAMESPACE"

typedef enum BNSymbolType {
  FunctionSymbol = 0,
  ImportAddressSymbol = 1,
  ImportedFunctionSymbol = 2,
  DataSymbol = 3,
  ImportedDataSymbol = 4,
  ExternalSymbol = 5,
  LibraryFunctionSymbol = 6,
  SymbolicFunctionSymbol = 7,
  LocalLabelSymbol = 8,
} BNSymbolType;

typedef enum BNSymbolBinding {
  NoBinding = 0,
  LocalBinding = 1,
  GlobalBinding = 2,
  WeakBinding = 3,
} BNSymbolBinding;

// A new symbol (one reference, owned by the caller). A null full name takes the short name, a null
// raw name the full name; a null short name is the empty name.
BINARYNINJACOREAPI BNSymbol* BNCreateSymbol(BNSymbolType type, const char* short_name,
                                            const char* full_name, const char* raw_name,
                                            uint64_t address, BNSymbolBinding binding,
                                            const BNQualifiedName* name_space, uint64_t ordinal);
BINARYNINJACOREAPI BNSymbol* BNNewSymbolReference(BNSymbol* symbol);
BINARYNINJACOREAPI void BNFreeSymbol(BNSymbol* symbol);

BINARYNINJACOREAPI BNSymbolType BNGetSymbolType(BNSymbol* symbol);
BINARYNINJACOREAPI BNSymbolBinding BNGetSymbolBinding(BNSymbol* symbol);
// Heap copies (BNFreeString).
BINARYNINJACOREAPI char* BNGetSymbolShortName(BNSymbol* symbol);
BINARYNINJACOREAPI char* BNGetSymbolFullName(BNSymbol* symbol);
BINARYNINJACOREAPI char* BNGetSymbolRawName(BNSymbol* symbol);
BINARYNINJACOREAPI uint64_t BNGetSymbolAddress(BNSymbol* symbol);
BINARYNINJACOREAPI uint64_t BNGetSymbolOrdinal(BNSymbol* symbol);
// The symbol's name space, join ":" (release with BNFreeQualifiedName).
BINARYNINJACOREAPI BNQualifiedName BNGetSymbolNameSpace(BNSymbol* symbol);
// True once the symbol was defined in a view as an auto symbol (and not as a user symbol).
BINARYNINJACOREAPI bool BNIsSymbolAutoDefined(BNSymbol* symbol);

// Defining a symbol whose address, name space and raw name match one already defined of the same
// kind (auto or user) replaces that one.
BINARYNINJACOREAPI void BNDefineAutoSymbol(BNBinaryView* view, BNSymbol* symbol);
BINARYNINJACOREAPI void BNDefineUserSymbol(BNBinaryView* view, BNSymbol* symbol);
// Removes the auto (user) symbol matching `symbol` by address, name space and raw name.
BINARYNINJACOREAPI void BNUndefineAutoSymbol(BNBinaryView* view, BNSymbol* symbol);
BINARYNINJACOREAPI void BNUndefineUserSymbol(BNBinaryView* view, BNSymbol* symbol);

// Counted references, or null when there is none.
BINARYNINJACOREAPI BNSymbol* BNGetSymbolByAddress(BNBinaryView* view, uint64_t address,
                                                  const BNQualifiedName* name_space);
BINARYNINJACOREAPI BNSymbol* BNGetSymbolByRawName(BNBinaryView* view, const char* name,
                                                  const BNQualifiedName* name_space);
// Every symbol of the name space (null: of every name space), by address then definition order.
BINARYNINJACOREAPI BNSymbol** BNGetSymbols(BNBinaryView* view, size_t* count,
                                           const BNQualifiedName* name_space);
// Every symbol at `address` in the name space (null: the default one), preferred first.
BINARYNINJACOREAPI BNSymbol** BNGetSymbolsAtAddress(BNBinaryView* view, uint64_t address,
                                                    size_t* count, const BNQualifiedName* name_space);
// Every symbol whose raw name is `name`, in the name space (null: every name space).
BINARYNINJACOREAPI BNSymbol** BNGetSymbolsByRawName(BNBinaryView* view, const char* name,
                                                    size_t* count, const BNQualifiedName* name_space);
BINARYNINJACOREAPI void BNFreeSymbolList(BNSymbol** symbols, size_t count);

// Comments at view addresses (not tied to a function). Setting the empty comment removes it.
BINARYNINJACOREAPI char* BNGetGlobalCommentForAddress(BNBinaryView* view, uint64_t address);
BINARYNINJACOREAPI void BNSetGlobalCommentForAddress(BNBinaryView* view, uint64_t address,
                                                     const char* comment);
// Ascending addresses (release with BNFreeGlobalCommentedAddresses).
BINARYNINJACOREAPI uint64_t* BNGetGlobalCommentedAddresses(BNBinaryView* view, size_t* count);
BINARYNINJACOREAPI void BNFreeGlobalCommentedAddresses(uint64_t* addresses);

BN_END_DECLS
