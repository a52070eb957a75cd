#pragma once
// Addresses of a parsed file moved into the view, whose image base may differ from the file's.
#include <cstdint>

namespace analysis_plugin {

// `value` read against image base `from_base`, moved to image base `to_base`: a value at or above
// `from_base` is an address and moves by the difference of the bases; a lower one stays as it is.
constexpr uint64_t rebase_address(uint64_t value, uint64_t from_base, uint64_t to_base) {
  return value >= from_base ? value - from_base + to_base : value;
}

}  // namespace analysis_plugin
