#include "binaryninjaapi/tags.h"

#include "binaryninjaapi/binaryview.h"
#include "core_strings.h"

namespace BinaryNinja {

using detail::take_string;

namespace {
BNTagType* create_type(BinaryView* view, const std::string& name, const std::string& icon, bool visible) {
  BNTagType* type = BNCreateTagType(view ? view->GetObject() : nullptr);
  BNTagTypeSetName(type, name.c_str());
  BNTagTypeSetIcon(type, icon.c_str());
  BNTagTypeSetVisible(type, visible);
  return type;
}
}  // namespace

TagType::TagType(BNTagType* tag_type) : CoreObject(tag_type) {}
TagType::TagType(BinaryView* view) : CoreObject(BNCreateTagType(view ? view->GetObject() : nullptr)) {}
TagType::TagType(BinaryView* view, const std::string& name, const std::string& icon, bool visible)
    : CoreObject(create_type(view, name, icon, visible)) {}

std::string TagType::GetId() const { return take_string(BNTagTypeGetId(handle_)); }
std::string TagType::GetName() const { return take_string(BNTagTypeGetName(handle_)); }
void TagType::SetName(const std::string& name) { BNTagTypeSetName(handle_, name.c_str()); }
std::string TagType::GetIcon() const { return take_string(BNTagTypeGetIcon(handle_)); }
void TagType::SetIcon(const std::string& icon) { BNTagTypeSetIcon(handle_, icon.c_str()); }
bool TagType::GetVisible() const { return BNTagTypeGetVisible(handle_); }
void TagType::SetVisible(bool visible) { BNTagTypeSetVisible(handle_, visible); }

Tag::Tag(BNTag* tag) : CoreObject(tag) {}
Tag::Tag(Ref<TagType> type, const std::string& data)
    : CoreObject(BNCreateTag(type ? type->GetObject() : nullptr, data.c_str())) {}

std::string Tag::GetId() const { return take_string(BNTagGetId(handle_)); }
Ref<TagType> Tag::GetType() const {
  BNTagType* type = BNTagGetType(handle_);
  return type ? new TagType(type) : nullptr;
}
std::string Tag::GetData() const { return take_string(BNTagGetData(handle_)); }
void Tag::SetData(const std::string& data) { BNTagSetData(handle_, data.c_str()); }

TagReference::TagReference(const BNTagReference& ref)
    : refType(ref.refType),
      autoDefined(ref.autoDefined),
      tag(ref.tag ? new Tag(BNNewTagReference(ref.tag)) : nullptr),
      addr(ref.addr),
      functionStart(ref.functionStart) {}

}  // namespace BinaryNinja
