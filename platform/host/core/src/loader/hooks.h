#pragma once
// Entry points into other parts of the core that the loaders call when those parts are present.
// They are weak references: a core built without them still loads files (without databases), and
// the call sites test for null before calling.
#include <string>

#include "base/object.h"
#include "view/view.h"

namespace bncore {

// Opens a database file as a view. Implemented by the database part of the core. It sets the file
// metadata's names itself (the database path, and the original binary's path) and returns null
// with `error` filled when the file is not a usable database.
[[gnu::weak]] Rc<BNBinaryView> open_database(const Rc<BNFileMetadata>& file, const std::string& path,
                                             std::string& error);

}  // namespace bncore
