#include "analysis/pe/type_builder.h"

namespace analysis_plugin::pe {

std::string TypeBuilder::default_type_src() const { return "zuvo-pe"; }

BinaryNinja::Ref<BinaryNinja::Type> TypeBuilder::get_or_create(const std::string& name) { return get(name); }

BinaryNinja::Ref<BinaryNinja::Type> TypeBuilder::RVA() { return bv_.GetTypeByName(BinaryNinja::QualifiedName("RVA")); }

}  // namespace analysis_plugin::pe
