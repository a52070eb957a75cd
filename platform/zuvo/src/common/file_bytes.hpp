#pragma once
// Whole-file reads for the parsers that work on an in-memory copy.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ZUVO::detail {

struct OpenedFile {
  std::FILE* file;
  uint64_t size;
};

// The regular file at `path` opened for reading, with its size when opened; nothing for anything
// else. The kind is checked on the opened descriptor and the open never waits (a FIFO is opened
// without blocking), so neither a swapped path nor a pipe without a writer can hold the caller.
std::optional<OpenedFile> open_regular_file(std::string_view path);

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
