// Named type references: a type named by id and qualified name, resolved in a view.
#include "base/guard.h"
#include "base/strings.h"
#include "types/type.h"

using namespace bncore;

extern "C" {

BNNamedTypeReferenceBuilder* BNCreateNamedTypeBuilder(BNNamedTypeReferenceClass cls, const char* id,
                                                      const BNQualifiedName* name) {
  return BN_GUARD((
      [&] {
        auto* b = new BNNamedTypeReferenceBuilder();
        b->cls = cls;
        b->id = from_c(id);
        b->name = name_from_c(name);
        return b;
      }()),
      nullptr);
}

void BNFreeNamedTypeReferenceBuilder(BNNamedTypeReferenceBuilder* builder) {
  if (builder) builder->release();
}

void BNSetNamedTypeReferenceBuilderTypeClass(BNNamedTypeReferenceBuilder* builder, BNNamedTypeReferenceClass cls) {
  if (builder) builder->cls = cls;
}

void BNSetNamedTypeReferenceBuilderTypeId(BNNamedTypeReferenceBuilder* builder, const char* id) {
  if (!builder) return;
  BN_GUARD((builder->id = from_c(id), true), false);
}

void BNSetNamedTypeReferenceBuilderName(BNNamedTypeReferenceBuilder* builder, const BNQualifiedName* name) {
  if (!builder) return;
  BN_GUARD((builder->name = name_from_c(name), true), false);
}

BNNamedTypeReference* BNFinalizeNamedTypeReferenceBuilder(BNNamedTypeReferenceBuilder* builder) {
  if (!builder) return nullptr;
  return BN_GUARD((
      [&] {
        auto* r = new BNNamedTypeReference();
        r->cls = builder->cls;
        r->id = builder->id;
        r->name = builder->name;
        return r;
      }()),
      nullptr);
}

BNNamedTypeReference* BNCreateNamedTypeReferenceFrom(BNNamedTypeReferenceClass cls, const char* id,
                                                     const BNQualifiedName* name) {
  return BN_GUARD((
      [&] {
        auto* r = new BNNamedTypeReference();
        r->cls = cls;
        r->id = from_c(id);
        r->name = name_from_c(name);
        return r;
      }()),
      nullptr);
}

BNNamedTypeReference* BNNewNamedTypeReference(BNNamedTypeReference* ref) {
  if (ref) ref->add_ref();
  return ref;
}

void BNFreeNamedTypeReference(BNNamedTypeReference* ref) {
  if (ref) ref->release();
}

BNNamedTypeReferenceClass BNGetTypeReferenceClass(BNNamedTypeReference* ref) {
  return ref ? ref->cls : UnknownNamedTypeClass;
}

char* BNGetTypeReferenceId(BNNamedTypeReference* ref) { return BN_GUARD(alloc_string(ref ? ref->id : ""), nullptr); }

BNQualifiedName BNGetTypeReferenceName(BNNamedTypeReference* ref) {
  return BN_GUARD((
      [&] {
        BNQualifiedName out{};
        name_to_c(ref ? ref->name : Name{}, &out);
        return out;
      }()),
      BNQualifiedName{});
}

}  // extern "C"
