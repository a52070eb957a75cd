#include "output_guard.h"

#include <filesystem>
#include <system_error>

#include "binaryninjaapi.h"
#include "tool_log.h"

namespace tools {

bool may_write_database(const std::string& target, const std::string& output) {
  std::error_code error;
  // Identity, not text: "app.so", "./app.so" and a link to it are one file.
  if (std::filesystem::equivalent(target, output, error) && !error) {
    log().error("Refusing to write the database over its own input: {}", output);
    return false;
  }
  if (std::filesystem::exists(output, error) && !BinaryNinja::IsDatabaseFile(output)) {
    log().error("Refusing to replace {}: it is not a database", output);
    return false;
  }
  return true;
}

}  // namespace tools
