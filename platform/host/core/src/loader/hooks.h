#pragma once
// Entry points into other parts of the core that the loaders call when those parts are present.
// They are weak references: a core built without them still loads files (no analysis, no
// databases), and the call sites test for null before calling.
#include <string>

#include "base/object.h"
#include "view/view.h"

namespace bncore {

// Initial analysis of a freshly loaded view (functions at the entry point and at function
// symbols). Implemented by the functions part of the core (functions/analysis.h).
[[gnu::weak]] void run_initial_analysis(BNBinaryView* view);

// Opens a database file as a view. Implemented by the database part of the core. It sets the file
// metadata's names itself (the database path, and the original binary's path) and returns null
// with `error` filled when the file is not a usable database.
[[gnu::weak]] Rc<BNBinaryView> open_database(const Rc<BNFileMetadata>& file, const std::string& path,
                                             std::string& error);

}  // namespace bncore
