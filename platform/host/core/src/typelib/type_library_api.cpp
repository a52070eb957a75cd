// The C interface of type libraries.
#include <cstdlib>
#include <new>

#include "arch/arch.h"
#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore.h"
#include "log/log.h"
#include "typelib/type_library.h"
#include "typelib/view_typelibs.h"
#include "view/view.h"

using namespace bncore;

namespace {

void add_named(BNTypeLibrary* lib, const BNQualifiedName* name, BNType* type, bool object) {
  if (!lib || !name || !type) return;
  Name n = name_from_c(name);
  std::lock_guard lock(lib->lock);
  if (lib->finalized) {
    write_log(WarningLog, "Type library '{}' is finalized: '{}' not added", lib->name, n.text());
    return;
  }
  auto& entries = object ? lib->named_objects : lib->named_types;
  entries[std::move(n)] = Rc<BNType>::retain(type);
}

BNType* get_named(BNTypeLibrary* lib, const BNQualifiedName* name, bool object) {
  if (!lib || !name) return nullptr;
  const Name n = name_from_c(name);
  std::lock_guard lock(lib->lock);
  const auto& entries = object ? lib->named_objects : lib->named_types;
  auto it = entries.find(n);
  return it == entries.end() ? nullptr : it->second.share();
}

BNQualifiedNameAndType* list_named(BNTypeLibrary* lib, size_t* count, bool object) {
  if (count) *count = 0;
  if (!lib) return nullptr;
  std::lock_guard lock(lib->lock);
  const auto& entries = object ? lib->named_objects : lib->named_types;
  auto* out = static_cast<BNQualifiedNameAndType*>(std::calloc(entries.size() + 1, sizeof(BNQualifiedNameAndType)));
  if (!out) throw std::bad_alloc();
  size_t i = 0;
  for (const auto& [n, t] : entries) {
    name_to_c(n, &out[i].name);
    out[i].type = t.share();
    ++i;
  }
  if (count) *count = i;
  return out;
}

BNTypeLibrary** share_list(const std::vector<Rc<BNTypeLibrary>>& libs, size_t* count) {
  auto* out = static_cast<BNTypeLibrary**>(std::calloc(libs.size() + 1, sizeof(BNTypeLibrary*)));
  if (!out) throw std::bad_alloc();
  for (size_t i = 0; i < libs.size(); ++i) out[i] = libs[i].share();
  if (count) *count = libs.size();
  return out;
}

}  // namespace

extern "C" {

BNTypeLibrary* BNNewTypeLibrary(BNArchitecture* arch, const char* name) {
  return BN_GUARD((
      [&] {
        auto lib = make<BNTypeLibrary>();
        lib->arch = arch;
        lib->name = from_c(name);
        return lib.leak();
      }()),
      nullptr);
}

BNTypeLibrary* BNNewTypeLibraryReference(BNTypeLibrary* lib) {
  if (lib) lib->add_ref();
  return lib;
}

void BNFreeTypeLibrary(BNTypeLibrary* lib) {
  if (lib) lib->release();
}

void BNFreeTypeLibraryList(BNTypeLibrary** libs, size_t count) {
  if (!libs) return;
  for (size_t i = 0; i < count; ++i) BNFreeTypeLibrary(libs[i]);
  std::free(libs);
}

BNTypeLibrary* BNLoadTypeLibraryFromFile(const char* path) {
  return BN_GUARD((
      [&]() -> BNTypeLibrary* {
        const std::string p = from_c(path);
        std::string error;
        auto lib = read_type_library(p, error);
        if (!lib) {
          write_log(ErrorLog, "Can't load type library '{}': {}", p, error);
          return nullptr;
        }
        return lib.leak();
      }()),
      nullptr);
}

bool BNWriteTypeLibraryToFile(BNTypeLibrary* lib, const char* path) {
  if (!lib) return false;
  return BN_GUARD((
      [&] {
        const std::string p = from_c(path);
        std::string error;
        if (!write_type_library(*lib, p, error)) {
          write_log(ErrorLog, "Can't write type library '{}' to '{}': {}", lib->name, p, error);
          return false;
        }
        return true;
      }()),
      false);
}

char* BNGetTypeLibraryName(BNTypeLibrary* lib) { return BN_GUARD(alloc_string(lib ? lib->name : ""), nullptr); }

BNArchitecture* BNGetTypeLibraryArchitecture(BNTypeLibrary* lib) { return lib ? lib->arch : nullptr; }

char** BNGetTypeLibraryPlatforms(BNTypeLibrary* lib, size_t* count) {
  if (count) *count = 0;
  if (!lib) return nullptr;
  return BN_GUARD((
      [&] {
        std::lock_guard lock(lib->lock);
        return alloc_string_list(lib->platforms, count);
      }()),
      nullptr);
}

void BNAddTypeLibraryPlatform(BNTypeLibrary* lib, BNPlatform* platform) {
  if (!lib || !platform) return;
  BN_GUARD((
      [&] {
        std::lock_guard lock(lib->lock);
        if (lib->finalized) {
          write_log(WarningLog, "Type library '{}' is finalized: platform '{}' not added", lib->name,
                    platform->name);
          return 0;
        }
        for (const auto& p : lib->platforms)
          if (p == platform->name) return 0;
        lib->platforms.push_back(platform->name);
        return 0;
      }()),
      0);
}

void BNAddTypeLibraryNamedObject(BNTypeLibrary* lib, const BNQualifiedName* name, BNType* type) {
  BN_GUARD((add_named(lib, name, type, true), 0), 0);
}

void BNAddTypeLibraryNamedType(BNTypeLibrary* lib, const BNQualifiedName* name, BNType* type) {
  BN_GUARD((add_named(lib, name, type, false), 0), 0);
}

BNType* BNGetTypeLibraryNamedObject(BNTypeLibrary* lib, const BNQualifiedName* name) {
  return BN_GUARD(get_named(lib, name, true), nullptr);
}

BNType* BNGetTypeLibraryNamedType(BNTypeLibrary* lib, const BNQualifiedName* name) {
  return BN_GUARD(get_named(lib, name, false), nullptr);
}

BNQualifiedNameAndType* BNGetTypeLibraryNamedObjects(BNTypeLibrary* lib, size_t* count) {
  return BN_GUARD(list_named(lib, count, true), nullptr);
}

BNQualifiedNameAndType* BNGetTypeLibraryNamedTypes(BNTypeLibrary* lib, size_t* count) {
  return BN_GUARD(list_named(lib, count, false), nullptr);
}

void BNFinalizeTypeLibrary(BNTypeLibrary* lib) {
  if (!lib) return;
  std::lock_guard lock(lib->lock);
  lib->finalized = true;
}

bool BNIsTypeLibraryFinalized(BNTypeLibrary* lib) {
  if (!lib) return false;
  std::lock_guard lock(lib->lock);
  return lib->finalized;
}

void BNAddBinaryViewTypeLibrary(BNBinaryView* view, BNTypeLibrary* lib) {
  if (!view || !lib) return;
  BN_GUARD((
      [&] {
        ViewLock lock(view->lock);
        view->type_libraries->add(Rc<BNTypeLibrary>::retain(lib));
        return 0;
      }()),
      0);
}

BNTypeLibrary* BNGetBinaryViewTypeLibrary(BNBinaryView* view, const char* name) {
  if (!view) return nullptr;
  return BN_GUARD((
      [&] {
        ViewLock lock(view->lock);
        return view->type_libraries->find(from_c(name)).share();
      }()),
      nullptr);
}

BNTypeLibrary** BNGetBinaryViewTypeLibraries(BNBinaryView* view, size_t* count) {
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD((
      [&] {
        ViewLock lock(view->lock);
        return share_list(view->type_libraries->libraries, count);
      }()),
      nullptr);
}

}
