#pragma once
// The system's limit on the length of a path, as the messages that refuse a longer one state it.
#include <climits>
#include <cstddef>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace bncore {

// Why a file whose absolute path is `length` bytes long cannot be named; nothing when it can.
inline std::optional<std::string> absolute_path_problem(size_t length) {
  if (length < PATH_MAX) return std::nullopt;
  return fmt::format("its path is {} bytes long as an absolute path, more than the system's limit of {} bytes",
                     length, PATH_MAX - 1);
}

}  // namespace bncore
