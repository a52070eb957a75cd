#pragma once
// Data variables: a type at a view address. The analysis and loaders define auto variables, the
// user defines user variables; a user variable at an address hides the auto one there.
#include "binaryninjacore/base.h"
#include "binaryninjacore/symbols.h"
#include "binaryninjacore/types.h"

BN_BEGIN_DECLS

typedef struct BNDataVariable {
  uint64_t address;
  BNType* type;  // counted (released by BNFreeDataVariable / BNFreeDataVariables)
  bool autoDiscovered;
  uint8_t typeConfidence;
} BNDataVariable;

// `type` must hold a type; a null type defines nothing.
BINARYNINJACOREAPI void BNDefineDataVariable(BNBinaryView* view, uint64_t address,
                                             const BNTypeWithConfidence* type);
BINARYNINJACOREAPI void BNDefineUserDataVariable(BNBinaryView* view, uint64_t address,
                                                 const BNTypeWithConfidence* type);
// Removes the auto data variable at `address`. With `blacklist`, later auto definitions at the
// address are refused (a user definition still works).
BINARYNINJACOREAPI void BNUndefineDataVariable(BNBinaryView* view, uint64_t address, bool blacklist);
BINARYNINJACOREAPI void BNUndefineUserDataVariable(BNBinaryView* view, uint64_t address);
// Fills `var` (its type counted) and returns true when the view has a data variable at `address`.
BINARYNINJACOREAPI bool BNGetDataVariableAtAddress(BNBinaryView* view, uint64_t address,
                                                   BNDataVariable* var);
BINARYNINJACOREAPI void BNFreeDataVariable(BNDataVariable* var);
// Every data variable, by ascending address.
BINARYNINJACOREAPI BNDataVariable* BNGetDataVariables(BNBinaryView* view, size_t* count);
BINARYNINJACOREAPI void BNFreeDataVariables(BNDataVariable* vars, size_t count);

// Defines `symbol` as an auto symbol and, at its address, an auto data variable of `type` (a
// function when `type` is a function type and the core can make functions). Returns the symbol
// (counted), or null when nothing was defined.
BINARYNINJACOREAPI BNSymbol* BNDefineAutoSymbolAndVariableOrFunction(BNBinaryView* view,
                                                                     BNPlatform* platform,
                                                                     BNSymbol* symbol,
                                                                     const BNTypeWithConfidence* type);

BN_END_DECLS
