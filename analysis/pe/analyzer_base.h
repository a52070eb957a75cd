#pragma once
// The base of the PE passes: the common pass base, with the parsed file and the type builder seen
// as the PE ones they are.
#include <cstdint>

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

  // The view address of a value of the file: an RVA when not above the file's image base, an
  // address of the file otherwise.
  uint64_t view_address(uint64_t value) const;
  // True when the view holds every byte of [address, address + size); false for an empty range.
  bool in_view(uint64_t address, uint64_t size) const;
};

}  // namespace analysis_plugin::pe
