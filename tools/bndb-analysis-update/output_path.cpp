/*
 * Example: "db/app.bndb" becomes "db/updated_app.bndb", and "app.bndb" becomes "updated_app.bndb"
 * with no folder part.
 */
#include "output_path.h"

#include <filesystem>

namespace tools {

std::string updated_database_path(const std::string& filename) {
  const std::filesystem::path path(filename);
  const std::filesystem::path output = path.parent_path() / ("updated_" + path.filename().string());
  return output.generic_string();
}

}  // namespace tools
