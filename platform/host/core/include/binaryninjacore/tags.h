#pragma once
// Tag types and tags. A tag type (name, icon, visibility) is created for a view and registered
// with it; a tag (of one type, with a data text) is attached to addresses of the view ("data
// tags") or, by the functions part of the core, to functions.
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

typedef enum BNTagReferenceType {
  AddressTagReference = 0,   // a tag at an address inside a function
  FunctionTagReference = 1,  // a tag on a function itself
  DataTagReference = 2,      // a tag at a view address
} BNTagReferenceType;

// Tag types. A new tag type has a fresh id, an empty name and icon, and is visible.
BINARYNINJACOREAPI BNTagType* BNCreateTagType(BNBinaryView* view);
BINARYNINJACOREAPI BNTagType* BNNewTagTypeReference(BNTagType* tag_type);
BINARYNINJACOREAPI void BNFreeTagType(BNTagType* tag_type);
BINARYNINJACOREAPI char* BNTagTypeGetId(BNTagType* tag_type);
BINARYNINJACOREAPI char* BNTagTypeGetName(BNTagType* tag_type);
BINARYNINJACOREAPI char* BNTagTypeGetIcon(BNTagType* tag_type);
BINARYNINJACOREAPI bool BNTagTypeGetVisible(BNTagType* tag_type);
BINARYNINJACOREAPI void BNTagTypeSetName(BNTagType* tag_type, const char* name);
BINARYNINJACOREAPI void BNTagTypeSetIcon(BNTagType* tag_type, const char* icon);
BINARYNINJACOREAPI void BNTagTypeSetVisible(BNTagType* tag_type, bool visible);
// Restores a tag type's id (databases); the id must be unique within its view.
BINARYNINJACOREAPI void BNTagTypeSetId(BNTagType* tag_type, const char* id);

// Registers a tag type with the view (registering one twice changes nothing).
BINARYNINJACOREAPI void BNAddTagType(BNBinaryView* view, BNTagType* tag_type);
BINARYNINJACOREAPI void BNRemoveTagType(BNBinaryView* view, BNTagType* tag_type);
// The first registered tag type of that name / id (counted), or null.
BINARYNINJACOREAPI BNTagType* BNGetTagType(BNBinaryView* view, const char* name);
BINARYNINJACOREAPI BNTagType* BNGetTagTypeById(BNBinaryView* view, const char* id);
// In registration order.
BINARYNINJACOREAPI BNTagType** BNGetTagTypes(BNBinaryView* view, size_t* count);
BINARYNINJACOREAPI void BNFreeTagTypeList(BNTagType** tag_types, size_t count);

// Tags. A new tag has a fresh id.
BINARYNINJACOREAPI BNTag* BNCreateTag(BNTagType* type, const char* data);
BINARYNINJACOREAPI BNTag* BNNewTagReference(BNTag* tag);
BINARYNINJACOREAPI void BNFreeTag(BNTag* tag);
BINARYNINJACOREAPI char* BNTagGetId(BNTag* tag);
BINARYNINJACOREAPI BNTagType* BNTagGetType(BNTag* tag);  // counted
BINARYNINJACOREAPI char* BNTagGetData(BNTag* tag);
BINARYNINJACOREAPI void BNTagSetData(BNTag* tag, const char* data);
BINARYNINJACOREAPI void BNTagSetId(BNTag* tag, const char* id);
BINARYNINJACOREAPI void BNFreeTagList(BNTag** tags, size_t count);

// Tags at view addresses. Adding the same tag twice at one address keeps one.
BINARYNINJACOREAPI void BNAddAutoDataTag(BNBinaryView* view, uint64_t address, BNTag* tag);
BINARYNINJACOREAPI void BNAddUserDataTag(BNBinaryView* view, uint64_t address, BNTag* tag);
BINARYNINJACOREAPI void BNRemoveAutoDataTag(BNBinaryView* view, uint64_t address, BNTag* tag);
BINARYNINJACOREAPI void BNRemoveUserDataTag(BNBinaryView* view, uint64_t address, BNTag* tag);
// The tags at `address` (auto and user), in the order they were added.
BINARYNINJACOREAPI BNTag** BNGetDataTags(BNBinaryView* view, uint64_t address, size_t* count);

typedef struct BNTagReference {
  BNTagReferenceType refType;
  bool autoDefined;
  BNTag* tag;              // counted
  BNArchitecture* arch;    // not counted (architectures live as long as the core); may be null
  uint64_t addr;           // the tagged address (a function's start for function tags)
  uint64_t functionStart;  // the function a function or address tag belongs to; 0 for data tags
} BNTagReference;
// Every data tag of the view, by address then order of addition.
BINARYNINJACOREAPI BNTagReference* BNGetDataTagReferences(BNBinaryView* view, size_t* count);
// Releases the tags of the references and the array.
BINARYNINJACOREAPI void BNFreeTagReferences(BNTagReference* refs, size_t count);

BN_END_DECLS
