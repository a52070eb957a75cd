#pragma once
// Saving a view as a database, with the failure reported instead of passed over.
#include <string>

#include "binaryninjaapi.h"

namespace tools {

// Saves `view` as a database at `path` with default save settings. On failure logs
// "Can't write: {}" with the path and returns false; the host writes atomically, so a failed save
// leaves no partial file behind.
bool save_database(BinaryNinja::BinaryView& view, const std::string& path);

}  // namespace tools
