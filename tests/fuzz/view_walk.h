#pragma once
// Reads back everything a view offers, the way the plug-ins and tools reach it, so that whatever
// a loader or the database reader built from a damaged file is exercised too.
#include <string>

#include "binaryninjaapi.h"

namespace zbfuzz {

void walk_view(BinaryNinja::BinaryView& view);

// Opens the file at `path` as a user does (with the initial analysis), reads back the view when
// it opens, and closes it.
void open_and_walk(const std::string& path);

}  // namespace zbfuzz
