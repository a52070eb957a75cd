#pragma once
// Names the type engine makes up for types whose text says nothing.
#include <cstdint>
#include <string>

namespace dwarf_plugin {

// A float's name: its text, or, for an empty text, "double", "float" or "float<width>" by width
// in bytes.
std::string float_name(const std::string& text, uint64_t width);

// The label of the n-th array of an export (1 for the first), used in the log only.
std::string array_label(uint64_t number);

// The name of the n-th function type without a text (1 for the first).
std::string function_type_name(uint64_t number);

}  // namespace dwarf_plugin
