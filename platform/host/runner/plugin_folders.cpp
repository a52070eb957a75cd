#include "plugin_folders.h"

#include <filesystem>
#include <system_error>

#include "binaryninjaapi.h"

namespace bnrun {

std::string searched_plugin_folders() {
  std::string text;
  for (const std::string& folder : BinaryNinja::GetPluginDirectories(true)) {
    if (!text.empty()) text += ", ";
    text += folder;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) text += " (no such folder)";
  }
  return text.empty() ? "none (neither an install nor a user directory is known)" : text;
}

}  // namespace bnrun
