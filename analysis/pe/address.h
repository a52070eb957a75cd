#pragma once
// Addresses of a parsed PE file moved into the view.
#include <cstdint>

#include "analysis/address.h"

namespace analysis_plugin::pe {

// The view address of `value` for a file with image base `file_base` loaded in a view with image
// base `view_base`: a value not above the file's base is an RVA; then a value at or above that
// base is an address of the file and is moved by the difference of the two bases.
constexpr uint64_t pe_view_address(uint64_t value, uint64_t file_base, uint64_t view_base) {
  if (value <= file_base) value += file_base;
  return rebase_address(value, file_base, view_base);
}

}  // namespace analysis_plugin::pe
