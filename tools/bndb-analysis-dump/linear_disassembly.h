#pragma once
// The view's linear disassembly as plain text: every line's token texts joined without
// separators, each line ending with a line feed.
#include <string>

#include "binaryninjaapi.h"

namespace tools {

std::string get_linear_disassembly(BinaryNinja::BinaryView* view);

// Writes the text of get_linear_disassembly to `path` (created or truncated). On a file that
// cannot be opened or written, logs "Can't write: {}" with the path and returns false.
bool dump_linear_disassembly(BinaryNinja::BinaryView* view, const std::string& path);

}  // namespace tools
