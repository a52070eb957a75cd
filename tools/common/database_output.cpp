/*
 * Creates the database with newly built default save settings and reports a false result from the
 * host as a logged error.
 */
#include "database_output.h"

#include "tool_log.h"

namespace tools {

bool save_database(BinaryNinja::BinaryView& view, const std::string& path) {
  BinaryNinja::Ref<BinaryNinja::SaveSettings> settings = new BinaryNinja::SaveSettings();
  if (view.CreateDatabase(path, settings)) return true;
  log().error("Can't write: {}", path);
  return false;
}

}  // namespace tools
