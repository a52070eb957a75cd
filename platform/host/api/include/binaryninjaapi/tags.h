#pragma once
// Tag types and tags.
#include <cstdint>
#include <string>

#include "binaryninjacore.h"
#include "binaryninjaapi/refcount.h"

namespace BinaryNinja {

class BinaryView;

class TagType : public CoreObject<BNTagType, BNNewTagTypeReference, BNFreeTagType> {
public:
  // Takes over one core reference.
  explicit TagType(BNTagType* tag_type);
  // A new tag type for `view` (not yet registered: BinaryView::AddTagType).
  explicit TagType(BinaryView* view);
  TagType(BinaryView* view, const std::string& name, const std::string& icon, bool visible = true);

  std::string GetId() const;
  std::string GetName() const;
  void SetName(const std::string& name);
  std::string GetIcon() const;
  void SetIcon(const std::string& icon);
  bool GetVisible() const;
  void SetVisible(bool visible);
};

class Tag : public CoreObject<BNTag, BNNewTagReference, BNFreeTag> {
public:
  explicit Tag(BNTag* tag);
  Tag(Ref<TagType> type, const std::string& data = "");

  std::string GetId() const;
  Ref<TagType> GetType() const;
  std::string GetData() const;
  void SetData(const std::string& data);
};

// Where a tag is attached.
struct TagReference {
  BNTagReferenceType refType = DataTagReference;
  bool autoDefined = false;
  Ref<Tag> tag;
  uint64_t addr = 0;
  uint64_t functionStart = 0;  // the function of a function or address tag

  TagReference() = default;
  // Copies a core reference (the tag gets a reference of its own).
  explicit TagReference(const BNTagReference& ref);
};

}  // namespace BinaryNinja
