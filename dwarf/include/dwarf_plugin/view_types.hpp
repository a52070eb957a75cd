#pragma once
// The view's named types in the order the export translates them.
#include <vector>

#include "binaryninjaapi.h"

namespace dwarf_plugin {

// The types of the view in the order of their qualified names (the order of
// BinaryView::GetTypes), read straight from the core's list without building a name object or a
// map node per type. A name listed twice keeps its first type.
std::vector<BinaryNinja::Ref<BinaryNinja::Type>> types_in_name_order(BinaryNinja::BinaryView& view);

}  // namespace dwarf_plugin
