#pragma once
// The view's named types and data variables in the order the export takes them, read straight
// from the core's lists: no map nodes per entry.
#include <vector>

#include "binaryninjaapi.h"

namespace dwarf_plugin {

struct NamedViewType {
  BinaryNinja::QualifiedName name;
  BinaryNinja::Ref<BinaryNinja::Type> type;
};

// The types of the view in the order of their qualified names (the order of
// BinaryView::GetTypes). A name listed twice keeps its first type.
std::vector<NamedViewType> types_in_name_order(BinaryNinja::BinaryView& view);

// The data variables of the view by address (the order of BinaryView::GetDataVariables). An
// address listed twice keeps its first variable.
std::vector<BinaryNinja::DataVariable> data_variables_in_address_order(BinaryNinja::BinaryView& view);

}  // namespace dwarf_plugin
