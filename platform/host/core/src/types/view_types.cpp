// The types of a view and their C interface.
#include "types/view_types.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string_view>

#include "base/guard.h"
#include "base/strings.h"
#include "types/type.h"
#include "view/view.h"

namespace bncore {

size_t ViewTypes::NameHash::operator()(const Name* name) const {
  size_t h = std::hash<std::string_view>{}(name->join);
  for (const std::string& component : name->components)
    h = (h ^ std::hash<std::string_view>{}(component)) * 0x100000001b3ull;
  return h;
}

Name ViewTypes::define(const std::string& id, const Name& name, const Rc<BNType>& type, bool is_auto) {
  Rc<BNType> named = with_registered_name(type, name);
  // The name moves to this id: whatever else held it goes.
  if (auto held = by_name_.find(&name); held != by_name_.end() && held->second->first != id) {
    const ById::iterator other = held->second;
    by_name_.erase(held);
    by_id_.erase(other);
  }
  // Ids mostly come in order when a view is read back: a new one then goes last, without a search.
  ById::iterator place = by_id_.empty() || by_id_.rbegin()->first < id ? by_id_.end() : by_id_.lower_bound(id);
  if (place != by_id_.end() && place->first == id) {
    by_name_.erase(&place->second.name());
    place->second = ViewTypeEntry{std::move(named), is_auto};
  } else {
    place = by_id_.emplace_hint(place, id, ViewTypeEntry{std::move(named), is_auto});
  }
  by_name_.emplace(&place->second.name(), place);
  name_order_current_ = false;
  // `name` may have been the name of the type just replaced.
  return place->second.name();
}

void ViewTypes::undefine(const std::string& id) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  by_name_.erase(&it->second.name());
  by_id_.erase(it);
  name_order_current_ = false;
}

void ViewTypes::clear() {
  by_name_.clear();
  by_id_.clear();
  name_order_.clear();
  name_order_current_ = false;
}

const std::vector<ViewTypes::ById::const_iterator>& ViewTypes::name_order() const {
  if (name_order_current_) return name_order_;
  // Sorted by the first component, which mostly decides, with the whole names to break ties. The
  // component's first bytes, kept beside it, decide most comparisons without reading the text.
  struct Keyed {
    uint64_t head[2];
    std::string_view first;
    ById::const_iterator entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(by_id_.size());
  for (auto it = by_id_.begin(); it != by_id_.end(); ++it) {
    const Name& name = it->second.name();
    Keyed k{{0, 0}, name.empty() ? std::string_view() : std::string_view(name.components.front()), it};
    // Big-endian, so that the numbers order as the bytes do; a shorter text reads as padded with
    // zero bytes, and a tie leaves the order to the texts.
    for (size_t i = 0; i < std::min<size_t>(k.first.size(), 16); ++i)
      k.head[i / 8] |= uint64_t{static_cast<unsigned char>(k.first[i])} << (56 - 8 * (i % 8));
    keyed.push_back(k);
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    if (const int order = a.first.compare(b.first); order != 0) return order < 0;
    return a.entry->second.name() < b.entry->second.name();
  });
  name_order_.clear();
  name_order_.reserve(keyed.size());
  for (const Keyed& k : keyed) name_order_.push_back(k.entry);
  name_order_current_ = true;
  return name_order_;
}

const ViewTypeEntry* ViewTypes::find_id(const std::string& id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : &it->second;
}

const ViewTypeEntry* ViewTypes::find_name(const Name& name) const {
  auto it = by_name_.find(&name);
  return it == by_name_.end() ? nullptr : &it->second->second;
}

const ViewTypeEntry* ViewTypes::find_ref(const BNNamedTypeReference& ref) const {
  const ViewTypeEntry* entry = ref.id.empty() ? nullptr : find_id(ref.id);
  if (!entry && !ref.name.empty()) entry = find_name(ref.name);
  return entry;
}

std::optional<std::string> ViewTypes::id_of(const Name& name) const {
  auto it = by_name_.find(&name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second->first;
}

}  // namespace bncore

using namespace bncore;

namespace {

// The source of the ids of user types defined by name alone.
constexpr const char* kUserTypeSource = "user";

BNQualifiedName name_out(const Name& name) {
  BNQualifiedName out{};
  name_to_c(name, &out);
  return out;
}

BNType* share_entry(const ViewTypeEntry* entry) { return entry ? entry->type.share() : nullptr; }

}  // namespace

extern "C" {

char* BNGenerateAutoTypeId(const char* source, const BNQualifiedName* name) {
  return BN_GUARD(alloc_string(generate_type_id(from_c(source), name_from_c(name))), nullptr);
}

BNQualifiedName BNDefineAnalysisType(BNBinaryView* view, const char* id, const BNQualifiedName* defaultName,
                                     BNType* type) {
  if (!view || !type) return name_out(Name{});
  return BN_GUARD((
      [&] {
        ViewLock lock(view->lock);
        Name registered = view->types->define(from_c(id), name_from_c(defaultName), Rc<BNType>::retain(type), true);
        return name_out(registered);
      }()),
      BNQualifiedName{});
}

void BNDefineUserAnalysisType(BNBinaryView* view, const BNQualifiedName* name, BNType* type) {
  if (!view || !type) return;
  BN_GUARD((
      [&] {
        ViewLock lock(view->lock);
        Name n = name_from_c(name);
        // A user type keeps the id of whatever held the name before, so references stay valid.
        std::string id = view->types->id_of(n).value_or(generate_type_id(kUserTypeSource, n));
        view->types->define(id, n, Rc<BNType>::retain(type), false);
        return true;
      }()),
      false);
}

void BNUndefineAnalysisType(BNBinaryView* view, const char* id) {
  if (!view) return;
  BN_GUARD((
      [&] {
        ViewLock lock(view->lock);
        view->types->undefine(from_c(id));
        return true;
      }()),
      false);
}

void BNUndefineUserAnalysisType(BNBinaryView* view, const BNQualifiedName* name) {
  if (!view) return;
  BN_GUARD((
      [&] {
        ViewLock lock(view->lock);
        if (auto id = view->types->id_of(name_from_c(name))) view->types->undefine(*id);
        return true;
      }()),
      false);
}

BNType* BNGetAnalysisTypeByName(BNBinaryView* view, const BNQualifiedName* name) {
  if (!view) return nullptr;
  return BN_GUARD((
      [&] {
        ViewLock lock(view->lock);
        return share_entry(view->types->find_name(name_from_c(name)));
      }()),
      nullptr);
}

BNType* BNGetAnalysisTypeById(BNBinaryView* view, const char* id) {
  if (!view) return nullptr;
  return BN_GUARD((
      [&] {
        ViewLock lock(view->lock);
        return share_entry(view->types->find_id(from_c(id)));
      }()),
      nullptr);
}

BNType* BNGetAnalysisTypeByRef(BNBinaryView* view, BNNamedTypeReference* ref) {
  if (!view || !ref) return nullptr;
  return BN_GUARD((
      [&] {
        ViewLock lock(view->lock);
        return share_entry(view->types->find_ref(*ref));
      }()),
      nullptr);
}

char* BNGetAnalysisTypeId(BNBinaryView* view, const BNQualifiedName* name) {
  return BN_GUARD((
      [&] {
        if (!view) return alloc_string("");
        ViewLock lock(view->lock);
        return alloc_string(view->types->id_of(name_from_c(name)).value_or(""));
      }()),
      nullptr);
}

BNQualifiedName BNGetAnalysisTypeNameById(BNBinaryView* view, const char* id) {
  return BN_GUARD((
      [&] {
        if (!view) return name_out(Name{});
        ViewLock lock(view->lock);
        const ViewTypeEntry* entry = view->types->find_id(from_c(id));
        return name_out(entry ? entry->name() : Name{});
      }()),
      BNQualifiedName{});
}

bool BNIsAnalysisTypeAutoDefined(BNBinaryView* view, const BNQualifiedName* name) {
  if (!view) return false;
  return BN_GUARD((
      [&] {
        ViewLock lock(view->lock);
        const ViewTypeEntry* entry = view->types->find_name(name_from_c(name));
        return entry && entry->is_auto;
      }()),
      false);
}

BNQualifiedNameAndType* BNGetAnalysisTypeList(BNBinaryView* view, size_t* count) {
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD((
      [&] {
        ViewLock lock(view->lock);
        auto* out = static_cast<BNQualifiedNameAndType*>(
            std::calloc(view->types->size() + 1, sizeof(BNQualifiedNameAndType)));
        if (!out) throw std::bad_alloc();
        size_t i = 0;
        view->types->for_each_by_name([&](const std::string&, const ViewTypeEntry& entry) {
          name_to_c(entry.name(), &out[i].name);
          out[i].type = entry.type.share();
          ++i;
        });
        if (count) *count = i;
        return out;
      }()),
      nullptr);
}

void BNFreeTypeList(BNQualifiedNameAndType* types, size_t count) {
  if (!types) return;
  for (size_t i = 0; i < count; ++i) {
    BNFreeQualifiedName(&types[i].name);
    BNFreeType(types[i].type);
  }
  std::free(types);
}

}  // extern "C"
