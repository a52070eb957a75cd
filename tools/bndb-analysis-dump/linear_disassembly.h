#pragma once
// The view's linear disassembly as plain text: every line's token texts joined without
// separators, each line ending with a line feed.
#include <string>

#include "binaryninjaapi.h"

namespace tools {

std::string get_linear_disassembly(BinaryNinja::BinaryView* view);

}  // namespace tools
