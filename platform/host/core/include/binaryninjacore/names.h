#pragma once
// Qualified names (a list of components with a join string) as they cross the C interface.
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

typedef enum BNTokenEscapingType {
  NoTokenEscapingType = 0,
  BackticksTokenEscapingType = 1,
} BNTokenEscapingType;

// Components and join string are heap strings owned by the structure once the core hands it out;
// BNFreeQualifiedName releases them (not the structure itself).
typedef struct BNQualifiedName {
  char** components;
  char* join;
  size_t count;
} BNQualifiedName;

BINARYNINJACOREAPI void BNFreeQualifiedName(BNQualifiedName* name);
BINARYNINJACOREAPI void BNFreeQualifiedNameList(BNQualifiedName* names, size_t count);

BN_END_DECLS
