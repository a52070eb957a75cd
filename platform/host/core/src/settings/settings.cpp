// Host settings taken from the process environment.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore/settings.h"

namespace bncore {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool ui_enabled_from_environment() { return env("BN_UI_ENABLED") == "1"; }

// Set when the core library is loaded, changed only through BNSetUIEnabled.
std::atomic<bool> g_ui_enabled{ui_enabled_from_environment()};

std::string user_directory() {
  std::string dir = env("BN_USER_DIRECTORY");
  if (!dir.empty()) return dir;
  std::string home = env("HOME");
  if (home.empty()) return {};
  return (std::filesystem::path(home) / ".binaryninja").string();
}

std::string install_directory() {
  std::string dir = env("BN_INSTALL_DIRECTORY");
  if (!dir.empty()) return dir;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&BNGetInstallDirectory), &info) || !info.dli_fname) return {};
  std::error_code ec;
  std::filesystem::path lib = std::filesystem::absolute(info.dli_fname, ec);
  if (ec) return {};
  return lib.parent_path().string();
}

}  // namespace
}  // namespace bncore

using namespace bncore;

extern "C" {

char* BNGetUserDirectory(void) { return BN_GUARD(alloc_string(user_directory()), nullptr); }
char* BNGetInstallDirectory(void) { return BN_GUARD(alloc_string(install_directory()), nullptr); }

bool BNIsUIEnabled(void) { return g_ui_enabled.load(); }
void BNSetUIEnabled(bool enabled) { g_ui_enabled.store(enabled); }

}  // extern "C"
