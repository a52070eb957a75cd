#pragma once
// The view's named types and data variables in the order the export takes them, read straight
// from the core's lists: no map nodes per entry.
#include <functional>
#include <vector>

#include "binaryninjaapi.h"

namespace dwarf_plugin {

// Calls `visit(name, type)` for the types of the view in the order of their qualified names (the
// order of BinaryView::GetTypes), making each name only when it is visited. A name listed twice
// keeps its first type.
void for_each_type_in_name_order(BinaryNinja::BinaryView& view,
                                 const std::function<void(const BinaryNinja::QualifiedName&, BinaryNinja::Type&)>& visit);

// The data variables of the view by address (the order of BinaryView::GetDataVariables). An
// address listed twice keeps its first variable.
std::vector<BinaryNinja::DataVariable> data_variables_in_address_order(BinaryNinja::BinaryView& view);

}  // namespace dwarf_plugin
