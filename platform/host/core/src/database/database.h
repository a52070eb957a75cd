#pragma once
// Databases: a view saved with the original file's bytes, so that it can be opened again exactly
// as it was, even without the original file.
#include <string>

#include "base/object.h"
#include "view/view.h"

namespace bncore {

// Writes the view to `path` through a temporary file in the same directory renamed into place:
// a failed save leaves whatever was at `path` untouched and no temporary behind.
bool save_database(BNBinaryView& view, const std::string& path, std::string& error);

// The view a database holds, or null with `error`. Sets the file metadata's names: the database
// path, and the original binary's path.
Rc<BNBinaryView> read_database(const Rc<BNFileMetadata>& file, const std::string& path, std::string& error);

}  // namespace bncore
