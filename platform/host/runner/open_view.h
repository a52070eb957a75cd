#pragma once
#include <string>

#include "binaryninjaapi.h"

namespace bnrun {

// Opens `path` as a view; null (after a message in the host log) when it cannot be opened.
// `analysis` asks for the view to be analysed once it is open.
BinaryNinja::Ref<BinaryNinja::BinaryView> open_view(const std::string& path, bool analysis);

}  // namespace bnrun
