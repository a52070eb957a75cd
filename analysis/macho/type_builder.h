#pragma once
// The Mach-O type factory: the base builder under its own name.
#include "analysis/type_builder.h"

namespace analysis_plugin::macho {

class TypeBuilder : public analysis_plugin::TypeBuilder {
public:
  using analysis_plugin::TypeBuilder::TypeBuilder;
  ~TypeBuilder() override = default;
};

}  // namespace analysis_plugin::macho
