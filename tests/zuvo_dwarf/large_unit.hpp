#pragma once
// A large generated unit: many types of every kind referring to each other, functions with
// parameters, stack variables, blocks and descriptions, and variables of those types. Shared by
// the round-trip test and the editor's benchmark.
#include <cstddef>
#include <cstdint>

#include "zuvo/dwarf/editor.hpp"

namespace zbtest::dwarf {

struct LargeUnitSize {
  size_t types = 0;
  size_t functions = 0;
  size_t variables = 0;
};

// What the unit holds of the kinds a reader can count.
struct LargeUnitCounts {
  size_t structures = 0;
  size_t enumerations = 0;
  size_t subprograms = 0;
  size_t global_variables = 0;
};

// Fills a new unit of `editor` (an x86-64 editor: the parameters use its registers).
LargeUnitCounts build_large_unit(ZUVO::dwarf::Editor& editor, const LargeUnitSize& size);

}  // namespace zbtest::dwarf
