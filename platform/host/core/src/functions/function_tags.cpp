// Tags on functions and at addresses inside them.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "base/guard.h"
#include "binaryninjacore.h"
#include "functions/function.h"
#include "view/view.h"

using namespace bncore;

namespace {

template <typename F>
auto locked(BNFunction* f, F&& fn) {
  BNBinaryView* view = f->view;
  if (!view) return fn();
  ViewLock lock(view->lock);
  return fn();
}

bool same_place(const FunctionTag& t, bool at_address, uint64_t address) {
  return t.at_address == at_address && (!at_address || t.address == address);
}

void add_tag(BNFunction* f, BNTag* tag, bool user, bool at_address, BNArchitecture* arch, uint64_t address) {
  if (!f || !tag) return;
  locked(f, [&] {
    for (const auto& t : f->tags)
      if (t.tag.get() == tag && t.user == user && same_place(t, at_address, address)) return 0;
    f->tags.push_back({Rc<BNTag>::retain(tag), user, at_address, arch ? arch : f->arch, at_address ? address : f->start});
    return 0;
  });
}

void remove_tag(BNFunction* f, BNTag* tag, bool user, bool at_address, uint64_t address) {
  if (!f || !tag) return;
  locked(f, [&] {
    std::erase_if(f->tags, [&](const FunctionTag& t) {
      return t.tag.get() == tag && t.user == user && same_place(t, at_address, address);
    });
    return 0;
  });
}

BNTagReference* references(BNFunction* f, const BNTagType* type, size_t* count) {
  size_t dummy = 0;
  if (!count) count = &dummy;
  *count = 0;
  if (!f) return nullptr;
  return guard(__func__, [&] {
    return locked(f, [&] {
      std::vector<const FunctionTag*> chosen;
      for (const auto& t : f->tags)
        if (!t.at_address && (!type || t.tag->type.get() == type)) chosen.push_back(&t);
      std::vector<const FunctionTag*> at_addresses;
      for (const auto& t : f->tags)
        if (t.at_address && (!type || t.tag->type.get() == type)) at_addresses.push_back(&t);
      std::stable_sort(at_addresses.begin(), at_addresses.end(),
                       [](const FunctionTag* a, const FunctionTag* b) { return a->address < b->address; });
      chosen.insert(chosen.end(), at_addresses.begin(), at_addresses.end());
      auto* out = static_cast<BNTagReference*>(std::calloc(chosen.size() + 1, sizeof(BNTagReference)));
      if (!out) throw std::bad_alloc();
      for (size_t i = 0; i < chosen.size(); ++i) {
        const FunctionTag& t = *chosen[i];
        out[i].refType = t.at_address ? AddressTagReference : FunctionTagReference;
        out[i].autoDefined = !t.user;
        out[i].tag = t.tag.share();
        out[i].arch = t.arch;
        out[i].addr = t.address;
        out[i].functionStart = f->start;
      }
      *count = chosen.size();
      return out;
    });
  }, nullptr);
}

}  // namespace

extern "C" {

void BNAddUserFunctionTag(BNFunction* f, BNTag* tag) { BN_GUARD((add_tag(f, tag, true, false, nullptr, 0), 0), 0); }
void BNAddAutoFunctionTag(BNFunction* f, BNTag* tag) { BN_GUARD((add_tag(f, tag, false, false, nullptr, 0), 0), 0); }
void BNRemoveUserFunctionTag(BNFunction* f, BNTag* tag) { BN_GUARD((remove_tag(f, tag, true, false, 0), 0), 0); }
void BNRemoveAutoFunctionTag(BNFunction* f, BNTag* tag) { BN_GUARD((remove_tag(f, tag, false, false, 0), 0), 0); }
void BNAddUserAddressTag(BNFunction* f, BNArchitecture* arch, uint64_t address, BNTag* tag) {
  BN_GUARD((add_tag(f, tag, true, true, arch, address), 0), 0);
}
void BNAddAutoAddressTag(BNFunction* f, BNArchitecture* arch, uint64_t address, BNTag* tag) {
  BN_GUARD((add_tag(f, tag, false, true, arch, address), 0), 0);
}
void BNRemoveUserAddressTag(BNFunction* f, BNArchitecture*, uint64_t address, BNTag* tag) {
  BN_GUARD((remove_tag(f, tag, true, true, address), 0), 0);
}

BNTag** BNGetFunctionTags(BNFunction* f, size_t* count) {
  size_t dummy = 0;
  if (!count) count = &dummy;
  *count = 0;
  if (!f) return nullptr;
  return guard(__func__, [&] {
    return locked(f, [&] {
      std::vector<BNTag*> tags;
      for (const auto& t : f->tags)
        if (!t.at_address) tags.push_back(t.tag.get());
      auto** out = static_cast<BNTag**>(std::calloc(tags.size() + 1, sizeof(BNTag*)));
      if (!out) throw std::bad_alloc();
      for (size_t i = 0; i < tags.size(); ++i) out[i] = Rc<BNTag>::retain(tags[i]).leak();
      *count = tags.size();
      return out;
    });
  }, nullptr);
}

BNTagReference* BNGetFunctionAllTagReferences(BNFunction* f, size_t* count) { return references(f, nullptr, count); }
BNTagReference* BNGetFunctionTagReferencesOfType(BNFunction* f, BNTagType* type, size_t* count) {
  if (!type) {
    if (count) *count = 0;
    return nullptr;
  }
  return references(f, type, count);
}

}
