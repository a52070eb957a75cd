#pragma once
// The COFF type factory: the base builder under its own name.
#include "analysis/type_builder.h"

namespace analysis_plugin::coff {

class TypeBuilder : public analysis_plugin::TypeBuilder {
public:
  using analysis_plugin::TypeBuilder::TypeBuilder;
  ~TypeBuilder() override = default;
};

}  // namespace analysis_plugin::coff
