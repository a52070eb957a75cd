#pragma once
// What this subsystem keeps per view: the type libraries attached to it, in the order they were
// attached, at most one per name. Guarded by the view's lock.
#include <string>
#include <vector>

#include "base/object.h"
#include "typelib/type_library.h"

namespace bncore {

struct ViewTypeLibraries {
  std::vector<Rc<BNTypeLibrary>> libraries;

  Rc<BNTypeLibrary> find(const std::string& name) const {
    for (const auto& lib : libraries)
      if (lib->name == name) return lib;
    return nullptr;
  }
  // False when a library of that name is already attached.
  bool add(Rc<BNTypeLibrary> library) {
    if (!library || find(library->name)) return false;
    libraries.push_back(std::move(library));
    return true;
  }
};

}  // namespace bncore
