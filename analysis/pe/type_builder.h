#pragma once
// The PE type factory.
#include <string>

#include "analysis/type_builder.h"

namespace analysis_plugin::pe {

class TypeBuilder : public analysis_plugin::TypeBuilder {
public:
  using analysis_plugin::TypeBuilder::TypeBuilder;

  std::string default_type_src() const override;
  BinaryNinja::Ref<BinaryNinja::Type> get_or_create(const std::string& name) override;
  // The view's type "RVA".
  BinaryNinja::Ref<BinaryNinja::Type> RVA();
};

}  // namespace analysis_plugin::pe
