/*
 * Address helpers of the PE passes: they map file values into the view and check that byte ranges
 * lie inside it.
 */
#include "analysis/pe/analyzer_base.h"

#include "analysis/pe/address.h"

namespace analysis_plugin::pe {

uint64_t AnalyzerBase::view_address(uint64_t value) const {
  return pe_view_address(value, pe().imagebase(), bv_->GetImageBase());
}

bool AnalyzerBase::in_view(uint64_t address, uint64_t size) const {
  // Rejects empty ranges and ranges whose last byte wraps past 2^64, then checks only the first
  // and last bytes.
  if (size == 0 || address + (size - 1) < address) return false;
  return bv_->IsValidOffset(address) && bv_->IsValidOffset(address + (size - 1));
}

}  // namespace analysis_plugin::pe
