#pragma once
// The analysis reads the view's original binary again from its recorded path. A database outlives
// that file: it may since have been rebuilt, replaced or removed.
#include "binaryninjaapi.h"

namespace tools {

// True when the file at the view's original path holds exactly the bytes the view was made from
// (for a database, the original bytes it holds). Otherwise logs a message that names the binary
// and returns false.
bool original_binary_unchanged(BinaryNinja::BinaryView& view);

}  // namespace tools
