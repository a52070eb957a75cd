#pragma once
// The PE analyzer's type factory: the PE structures of the type table, the guard-flags
// enumeration and the named integer type "RVA".
#include <string>

#include "analysis/type_builder.h"
#include "binaryninjaapi.h"

namespace analysis_plugin::pe {

namespace type_table {
struct StructureRow;
}

class TypeBuilder : public analysis_plugin::TypeBuilder {
public:
  using analysis_plugin::TypeBuilder::TypeBuilder;
  ~TypeBuilder() override;

  // "zuvo-pe": the source of every type id this builder generates.
  std::string default_type_src() const override;
  // The type of a PE structure of the table (defined in the view on first request) or the
  // guard-flags enumeration (kept in the cache); null for any other name.
  BinaryNinja::Ref<BinaryNinja::Type> get_or_create(const std::string& name) override;

  // The view's type "RVA", defined first when the view has none.
  BinaryNinja::Ref<BinaryNinja::Type> RVA();

private:
  BinaryNinja::Ref<BinaryNinja::Type> create_guard_flags(BinaryNinja::Architecture* arch);
  BinaryNinja::Ref<BinaryNinja::Type> create_structure(const type_table::StructureRow& row);
};

}  // namespace analysis_plugin::pe
