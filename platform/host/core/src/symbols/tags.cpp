#include "symbols/tags.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore/tags.h"
#include "symbols/view_symbols.h"
#include "view/view.h"

namespace bncore {

namespace {
// Tag types and tags are small shared objects that may be changed outside any view's lock; one
// lock for all of their fields keeps readers consistent.
std::mutex& tag_mutex() {
  static std::mutex m;
  return m;
}
using TagLock = std::lock_guard<std::mutex>;
}  // namespace

std::string new_tag_id() {
  static std::mutex m;
  static std::mt19937_64 rng{std::random_device{}()};
  uint64_t hi, lo;
  {
    std::lock_guard<std::mutex> lock(m);
    hi = rng();
    lo = rng();
  }
  hi = (hi & ~uint64_t{0xf000}) | 0x4000;                           // version 4
  lo = (lo & ~(uint64_t{0xc} << 60)) | (uint64_t{0x8} << 60);       // variant 1
  static const char* digits = "0123456789abcdef";
  std::string out;
  auto put = [&](uint64_t v, int from, int to) {
    for (int i = from; i > to; --i) out += digits[(v >> ((i - 1) * 4)) & 0xf];
  };
  put(hi, 16, 8);
  out += '-';
  put(hi, 8, 4);
  out += '-';
  put(hi, 4, 0);
  out += '-';
  put(lo, 16, 12);
  out += '-';
  put(lo, 12, 0);
  return out;
}

void ViewTags::add_type(Rc<BNTagType> type) {
  if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(std::move(type));
}

void ViewTags::remove_type(const BNTagType* type) {
  std::erase_if(types, [&](const Rc<BNTagType>& t) { return t.get() == type; });
}

Rc<BNTagType> ViewTags::type_by_name(const std::string& name) const {
  TagLock lock(tag_mutex());
  for (const auto& t : types)
    if (t->name == name) return t;
  return nullptr;
}

Rc<BNTagType> ViewTags::type_by_id(const std::string& id) const {
  TagLock lock(tag_mutex());
  for (const auto& t : types)
    if (t->id == id) return t;
  return nullptr;
}

void ViewTags::add_data_tag(uint64_t address, Rc<BNTag> tag, bool user) {
  auto& list = data[address];
  for (const auto& d : list)
    if (d.tag == tag && d.user == user) return;
  list.push_back({std::move(tag), user});
}

void ViewTags::remove_data_tag(uint64_t address, const BNTag* tag, bool user) {
  auto it = data.find(address);
  if (it == data.end()) return;
  std::erase_if(it->second, [&](const DataTag& d) { return d.tag.get() == tag && d.user == user; });
  if (it->second.empty()) data.erase(it);
}

}  // namespace bncore

using namespace bncore;

namespace {
char* copy_field(const std::string& field) {
  std::string copy;
  {
    TagLock lock(tag_mutex());
    copy = field;
  }
  return alloc_string(copy);
}

void set_field(std::string& field, const char* value) {
  std::string text = from_c(value);
  TagLock lock(tag_mutex());
  field = std::move(text);
}

void add_data_tag(BNBinaryView* view, uint64_t address, BNTag* tag, bool user) {
  if (!view || !tag) return;
  BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        view->symbols->tags.add_data_tag(address, Rc<BNTag>::retain(tag), user);
        return true;
      }(),
      false);
}

void remove_data_tag(BNBinaryView* view, uint64_t address, BNTag* tag, bool user) {
  if (!view || !tag) return;
  BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        view->symbols->tags.remove_data_tag(address, tag, user);
        return true;
      }(),
      false);
}

template <typename T>
T** to_c_list(const std::vector<Rc<T>>& items, size_t* count) {
  auto** out = static_cast<T**>(std::calloc(items.size() + 1, sizeof(T*)));
  if (!out) throw std::bad_alloc();
  for (size_t i = 0; i < items.size(); ++i) out[i] = items[i].share();
  if (count) *count = items.size();
  return out;
}
}  // namespace

extern "C" {

BNTagType* BNCreateTagType(BNBinaryView* view) {
  return BN_GUARD(
      [&] {
        auto type = make<BNTagType>();
        type->id = new_tag_id();
        type->view = view;
        return type.leak();
      }(),
      nullptr);
}
BNTagType* BNNewTagTypeReference(BNTagType* tag_type) {
  if (tag_type) tag_type->add_ref();
  return tag_type;
}
void BNFreeTagType(BNTagType* tag_type) {
  if (tag_type) tag_type->release();
}
char* BNTagTypeGetId(BNTagType* t) { return BN_GUARD(copy_field(t ? t->id : std::string()), nullptr); }
char* BNTagTypeGetName(BNTagType* t) { return BN_GUARD(copy_field(t ? t->name : std::string()), nullptr); }
char* BNTagTypeGetIcon(BNTagType* t) { return BN_GUARD(copy_field(t ? t->icon : std::string()), nullptr); }
bool BNTagTypeGetVisible(BNTagType* t) {
  if (!t) return false;
  TagLock lock(tag_mutex());
  return t->visible;
}
void BNTagTypeSetName(BNTagType* t, const char* name) {
  if (t) BN_GUARD((set_field(t->name, name), true), false);
}
void BNTagTypeSetIcon(BNTagType* t, const char* icon) {
  if (t) BN_GUARD((set_field(t->icon, icon), true), false);
}
void BNTagTypeSetId(BNTagType* t, const char* id) {
  if (t && id && *id) BN_GUARD((set_field(t->id, id), true), false);
}
void BNTagTypeSetVisible(BNTagType* t, bool visible) {
  if (!t) return;
  TagLock lock(tag_mutex());
  t->visible = visible;
}

void BNAddTagType(BNBinaryView* view, BNTagType* tag_type) {
  if (!view || !tag_type) return;
  BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        view->symbols->tags.add_type(Rc<BNTagType>::retain(tag_type));
        return true;
      }(),
      false);
}
void BNRemoveTagType(BNBinaryView* view, BNTagType* tag_type) {
  if (!view || !tag_type) return;
  ViewLock lock(view->lock);
  view->symbols->tags.remove_type(tag_type);
}
BNTagType* BNGetTagType(BNBinaryView* view, const char* name) {
  if (!view || !name) return nullptr;
  return BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        return view->symbols->tags.type_by_name(name).share();
      }(),
      nullptr);
}
BNTagType* BNGetTagTypeById(BNBinaryView* view, const char* id) {
  if (!view || !id) return nullptr;
  return BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        return view->symbols->tags.type_by_id(id).share();
      }(),
      nullptr);
}
BNTagType** BNGetTagTypes(BNBinaryView* view, size_t* count) {
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        return to_c_list(view->symbols->tags.types, count);
      }(),
      nullptr);
}
void BNFreeTagTypeList(BNTagType** tag_types, size_t count) {
  if (!tag_types) return;
  for (size_t i = 0; i < count; ++i) BNFreeTagType(tag_types[i]);
  std::free(tag_types);
}

BNTag* BNCreateTag(BNTagType* type, const char* data) {
  if (!type) return nullptr;
  return BN_GUARD(
      [&] {
        auto tag = make<BNTag>();
        tag->type = Rc<BNTagType>::retain(type);
        tag->id = new_tag_id();
        tag->data = from_c(data);
        return tag.leak();
      }(),
      nullptr);
}
BNTag* BNNewTagReference(BNTag* tag) {
  if (tag) tag->add_ref();
  return tag;
}
void BNFreeTag(BNTag* tag) {
  if (tag) tag->release();
}
char* BNTagGetId(BNTag* tag) { return BN_GUARD(copy_field(tag ? tag->id : std::string()), nullptr); }
BNTagType* BNTagGetType(BNTag* tag) { return tag ? tag->type.share() : nullptr; }
char* BNTagGetData(BNTag* tag) { return BN_GUARD(copy_field(tag ? tag->data : std::string()), nullptr); }
void BNTagSetData(BNTag* tag, const char* data) {
  if (tag) BN_GUARD((set_field(tag->data, data), true), false);
}
void BNTagSetId(BNTag* tag, const char* id) {
  if (tag && id && *id) BN_GUARD((set_field(tag->id, id), true), false);
}
void BNFreeTagList(BNTag** tags, size_t count) {
  if (!tags) return;
  for (size_t i = 0; i < count; ++i) BNFreeTag(tags[i]);
  std::free(tags);
}

void BNAddAutoDataTag(BNBinaryView* view, uint64_t address, BNTag* tag) {
  add_data_tag(view, address, tag, false);
}
void BNAddUserDataTag(BNBinaryView* view, uint64_t address, BNTag* tag) {
  add_data_tag(view, address, tag, true);
}
void BNRemoveAutoDataTag(BNBinaryView* view, uint64_t address, BNTag* tag) {
  remove_data_tag(view, address, tag, false);
}
void BNRemoveUserDataTag(BNBinaryView* view, uint64_t address, BNTag* tag) {
  remove_data_tag(view, address, tag, true);
}

BNTag** BNGetDataTags(BNBinaryView* view, uint64_t address, size_t* count) {
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD(
      [&] {
        std::vector<Rc<BNTag>> tags;
        ViewLock lock(view->lock);
        auto it = view->symbols->tags.data.find(address);
        if (it != view->symbols->tags.data.end())
          for (const auto& d : it->second)
            if (std::find(tags.begin(), tags.end(), d.tag) == tags.end()) tags.push_back(d.tag);
        return to_c_list(tags, count);
      }(),
      nullptr);
}

BNTagReference* BNGetDataTagReferences(BNBinaryView* view, size_t* count) {
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        size_t n = 0;
        for (const auto& [address, list] : view->symbols->tags.data) n += list.size();
        auto* out = static_cast<BNTagReference*>(std::calloc(n + 1, sizeof(BNTagReference)));
        if (!out) throw std::bad_alloc();
        size_t i = 0;
        for (const auto& [address, list] : view->symbols->tags.data)
          for (const auto& d : list) {
            out[i].refType = DataTagReference;
            out[i].autoDefined = !d.user;
            out[i].tag = d.tag.share();
            out[i].arch = view->default_arch;
            out[i].addr = address;
            out[i].functionStart = 0;
            ++i;
          }
        if (count) *count = i;
        return out;
      }(),
      nullptr);
}

void BNFreeTagReferences(BNTagReference* refs, size_t count) {
  if (!refs) return;
  for (size_t i = 0; i < count; ++i) BNFreeTag(refs[i].tag);
  std::free(refs);
}

}
