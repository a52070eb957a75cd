#include "binaryninja/find_typelib.hpp"

#include <filesystem>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "binaryninja/logger.hpp"
#include "binaryninjaapi.h"

namespace fs = std::filesystem;

namespace binaryninja {

// A file-system error while testing a location (a directory without search permission, a path
// too long ...) counts as a missing location, and an error while making the found path absolute
// counts as not found there: the lookup never throws and goes on with the next candidate.
std::optional<std::string> find_typelib(const std::string& relative_name) {
  const std::string bases[] = {BinaryNinja::GetUserDirectory(), BinaryNinja::GetInstallDirectory()};
  std::vector<std::string> tried;
  for (const std::string& base : bases) {
    std::error_code ec;
    if (base.empty() || !fs::is_directory(base, ec)) continue;
    for (const fs::path& candidate : {fs::path(base) / relative_name, fs::path(base) / "typelib" / relative_name}) {
      std::error_code exists_ec;
      if (fs::exists(candidate, exists_ec)) {
        std::error_code abs_ec;
        fs::path absolute = fs::absolute(candidate, abs_ec);
        if (!abs_ec) return absolute.string();
      }
      tried.push_back(candidate.string());
    }
  }
  core::Logger::instance("zuvo-binaryninja")
      .warn("Could not find {} in the following locations:\n{}", relative_name, fmt::join(tried, "\n-"));
  return std::nullopt;
}

}  // namespace binaryninja
