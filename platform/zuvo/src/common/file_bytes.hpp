#pragma once
// Whole-file reads for the parsers that work on an in-memory copy.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ZUVO::detail {

// The bytes of the regular file at `path`; nothing when it cannot be opened or read. Only
// regular files: a device or a pipe could feed the reader without end.
std::optional<std::vector<uint8_t>> read_file(std::string_view path);

// A parser's entry point for a path: the file's bytes handed to its owned-bytes entry point.
template <class Parser, class Config>
auto parse_file(std::string_view path, const Config& config)
    -> decltype(Parser::parse(std::vector<uint8_t>(), config)) {
  auto data = read_file(path);
  if (!data) return nullptr;
  return Parser::parse(std::move(*data), config);
}

}  // namespace ZUVO::detail
