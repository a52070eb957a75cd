#pragma once
// The ELF analyzer's type builder: the common builder under the ELF name.
#include "analysis/type_builder.h"

namespace analysis_plugin::elf {

class TypeBuilder : public analysis_plugin::TypeBuilder {
public:
  using analysis_plugin::TypeBuilder::TypeBuilder;
  ~TypeBuilder() override;
};

}  // namespace analysis_plugin::elf
