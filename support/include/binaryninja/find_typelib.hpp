#pragma once
#include <optional>
#include <string>

namespace binaryninja {

// Absolute path of the type library `relative_name`, searched in the host's user directory and
// then its install directory, each directly and under "typelib"; empty (after a warning on the
// "zuvo-binaryninja" logger that lists the tried locations) when none exists.
std::optional<std::string> find_typelib(const std::string& relative_name);

}  // namespace binaryninja
