// Loading plug-in libraries from the install and user directories.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore/plugins.h"
#include "binaryninjacore/settings.h"
#include "log/log.h"
#include "plugins/commands.h"
#include "plugins/directories.h"

namespace fs = std::filesystem;

namespace bncore {
namespace {

using AbiVersionFn = uint32_t (*)();
using InitFn = bool (*)();

struct LoaderState {
  std::recursive_mutex lock;  // a plug-in's start-up may call back into the loader
  bool install_done = false;
  bool user_done = false;
  std::set<std::string> tried;        // canonical paths, so no library is started twice
  std::vector<std::string> loaded;    // plug-ins whose start-up ran and succeeded
};

LoaderState& state() {
  static LoaderState* s = new LoaderState();
  return *s;
}

std::string dl_error() {
  const char* e = dlerror();
  return e ? e : "unknown error";
}

// Libraries are never unloaded: a refused or failed plug-in may still have run static
// constructors that left pointers into its code behind.
void load_plugin(const fs::path& path) {
  auto& s = state();
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(path, ec);
  if (ec) canonical = path;
  if (!s.tried.insert(canonical.string()).second) return;

  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    write_log(ErrorLog, "Failed to load plug-in {}: {}", path.string(), dl_error());
    return;
  }
  auto abi = reinterpret_cast<AbiVersionFn>(dlsym(handle, "CorePluginABIVersion"));
  if (!abi) {
    write_log(ErrorLog, "Plug-in {} does not export CorePluginABIVersion; not loaded", path.string());
    return;
  }
  uint32_t version = guard(
      path.string(), [&] { return abi(); }, uint32_t{0});
  if (version != BN_CURRENT_CORE_ABI_VERSION) {
    write_log(ErrorLog, "Plug-in {} was built for core ABI version {}, this core is version {}; not loaded",
              path.string(), version, BN_CURRENT_CORE_ABI_VERSION);
    return;
  }
  auto init = reinterpret_cast<InitFn>(dlsym(handle, "CorePluginInit"));
  if (!init) {
    write_log(ErrorLog, "Plug-in {} does not export CorePluginInit; not loaded", path.string());
    return;
  }
  if (!guard(path.string(), [&] { return init(); }, false)) {
    write_log(ErrorLog, "Plug-in {} failed to initialise", path.string());
    return;
  }
  s.loaded.push_back(path.string());
  write_log(DebugLog, "Loaded plug-in {}", path.string());
}

void load_directory(const std::string& folder) {
  if (folder.empty()) return;
  const fs::path dir = folder;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;  // a missing plug-in directory is normal
  std::vector<fs::path> libraries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->path().extension() == ".so" && it->is_regular_file(type_ec)) libraries.push_back(it->path());
  }
  if (ec) write_log(WarningLog, "Could not list plug-ins in {}: {}", dir.string(), ec.message());
  std::sort(libraries.begin(), libraries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  for (const fs::path& lib : libraries) load_plugin(lib);
}

}  // namespace
}  // namespace bncore

using namespace bncore;

extern "C" {

void BNInitPlugins(bool allow_user_plugins) {
  BN_GUARD(
      [&] {
        auto& s = state();
        std::lock_guard g(s.lock);
        if (!s.install_done) {
          s.install_done = true;
          load_directory(install_plugin_directory());
        }
        if (allow_user_plugins && !s.user_done) {
          s.user_done = true;
          load_directory(user_plugin_directory());
        }
        return 0;
      }(),
      0);
}

char** BNGetLoadedPlugins(size_t* count) {
  if (count) *count = 0;
  auto& s = state();
  std::lock_guard g(s.lock);
  return BN_GUARD(alloc_string_list(s.loaded, count), nullptr);
}

void BNShutdown(void) { clear_plugin_commands(); }

}  // extern "C"
