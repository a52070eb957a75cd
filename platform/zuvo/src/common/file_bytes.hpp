#pragma once
// Whole-file reads for the parsers that work on an in-memory copy.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ZUVO::detail {

// The bytes of the regular file at `path`; nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> read_file(std::string_view path);

}  // namespace ZUVO::detail
