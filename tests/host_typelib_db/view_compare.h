#pragma once
// Object-by-object comparison of two views through the host API (gtest expectations).
#include <cstdint>
#include <vector>

#include "binaryninjaapi.h"

namespace tldb_test {

// Compares layout, bytes, types, symbols, data variables, comments, tags, functions (types, comments, tags, stack
// variables), type libraries, and the relocations recorded at `relocation_addresses`.
void expect_views_equal(BinaryNinja::BinaryView* expected, BinaryNinja::BinaryView* actual,
                        const std::vector<uint64_t>& relocation_addresses);

}  // namespace tldb_test
