#pragma once
// The base of the PE passes: the common pass base, with the parsed file and the type builder seen
// as the PE ones they are.
#include "analysis/analyzer_base.h"
#include "analysis/pe/type_builder.h"
#include "zuvo/pe.hpp"

namespace analysis_plugin::pe {

class AnalyzerBase : public analysis_plugin::AnalyzerBase {
public:
  AnalyzerBase(BinaryNinja::BinaryView* bv, ZUVO::PE::Binary* bin, TypeBuilder* types)
      : analysis_plugin::AnalyzerBase(bv, bin, types) {}

protected:
  ZUVO::PE::Binary& pe() const { return *static_cast<ZUVO::PE::Binary*>(bin_); }
  TypeBuilder& pe_types() const { return *static_cast<TypeBuilder*>(types_); }
};

}  // namespace analysis_plugin::pe
