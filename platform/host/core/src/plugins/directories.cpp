#include "plugins/directories.h"

#include <filesystem>
#include <vector>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore/plugins.h"
#include "binaryninjacore/settings.h"

namespace bncore {
namespace {

std::string plugin_directory(char* base) {
  const std::string text = from_c(base);
  BNFreeString(base);
  return text.empty() ? text : (std::filesystem::path(text) / "plugins").string();
}

}  // namespace

std::string install_plugin_directory() { return plugin_directory(BNGetInstallDirectory()); }
std::string user_plugin_directory() { return plugin_directory(BNGetUserDirectory()); }

}  // namespace bncore

using namespace bncore;

extern "C" {

char** BNGetPluginDirectories(bool allow_user_plugins, size_t* count) {
  if (count) *count = 0;
  return BN_GUARD(
      [&] {
        std::vector<std::string> folders;
        for (std::string folder : {install_plugin_directory(), allow_user_plugins ? user_plugin_directory() : ""})
          if (!folder.empty()) folders.push_back(std::move(folder));
        return alloc_string_list(folders, count);
      }(),
      nullptr);
}

}  // extern "C"
