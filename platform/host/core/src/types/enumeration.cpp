// Enumerations and their builder.
#include <cstdlib>
#include <new>

#include "base/guard.h"
#include "base/strings.h"
#include "types/type.h"

using namespace bncore;

namespace bncore {

BNEnumerationMember* enum_members_to_c(const std::vector<EnumMember>& members, size_t* count) {
  if (count) *count = 0;
  auto* out = static_cast<BNEnumerationMember*>(std::calloc(members.size() + 1, sizeof(BNEnumerationMember)));
  if (!out) throw std::bad_alloc();
  for (size_t i = 0; i < members.size(); ++i) {
    out[i].name = alloc_string(members[i].name);
    out[i].value = members[i].value;
    out[i].isDefault = members[i].is_default;
  }
  if (count) *count = members.size();
  return out;
}

}  // namespace bncore

extern "C" {

BNEnumerationBuilder* BNCreateEnumerationBuilder(void) { return BN_GUARD(new BNEnumerationBuilder(), nullptr); }

BNEnumerationBuilder* BNCreateEnumerationBuilderFromEnumeration(BNEnumeration* e) {
  return BN_GUARD((
      [&] {
        auto* b = new BNEnumerationBuilder();
        if (e) b->members = e->members;
        return b;
      }()),
      nullptr);
}

void BNFreeEnumerationBuilder(BNEnumerationBuilder* builder) {
  if (builder) builder->release();
}

void BNAddEnumerationBuilderMember(BNEnumerationBuilder* builder, const char* name) {
  if (!builder) return;
  BN_GUARD((
      [&] {
        uint64_t value = builder->members.empty() ? 0 : builder->members.back().value + 1;
        builder->members.push_back(EnumMember{from_c(name), value, true});
        return true;
      }()),
      false);
}

void BNAddEnumerationBuilderMemberWithValue(BNEnumerationBuilder* builder, const char* name, uint64_t value) {
  if (!builder) return;
  BN_GUARD((builder->members.push_back(EnumMember{from_c(name), value, false}), true), false);
}

BNEnumerationMember* BNGetEnumerationBuilderMembers(BNEnumerationBuilder* builder, size_t* count) {
  if (count) *count = 0;
  if (!builder) return nullptr;
  return BN_GUARD(enum_members_to_c(builder->members, count), nullptr);
}

BNEnumeration* BNFinalizeEnumerationBuilder(BNEnumerationBuilder* builder) {
  if (!builder) return nullptr;
  return BN_GUARD((
      [&] {
        auto* e = new BNEnumeration();
        e->members = builder->members;
        return e;
      }()),
      nullptr);
}

BNEnumeration* BNNewEnumerationReference(BNEnumeration* e) {
  if (e) e->add_ref();
  return e;
}

void BNFreeEnumeration(BNEnumeration* e) {
  if (e) e->release();
}

BNEnumerationMember* BNGetEnumerationMembers(BNEnumeration* e, size_t* count) {
  if (count) *count = 0;
  if (!e) return nullptr;
  return BN_GUARD(enum_members_to_c(e->members, count), nullptr);
}

void BNFreeEnumerationMemberList(BNEnumerationMember* members, size_t count) {
  if (!members) return;
  for (size_t i = 0; i < count; ++i) BNFreeString(members[i].name);
  std::free(members);
}

}  // extern "C"
