// Host settings: directories and the UI-enabled flag.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "test_support.h"

using namespace BinaryNinja;

namespace {

class EnvGuard {
public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
  }
  ~EnvGuard() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }

private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(HostSettings, DirectoriesFromTheEnvironment) {
  EnvGuard user("BN_USER_DIRECTORY"), install("BN_INSTALL_DIRECTORY");
  setenv("BN_USER_DIRECTORY", "/tmp/zb user dir", 1);
  setenv("BN_INSTALL_DIRECTORY", "relative/install", 1);
  EXPECT_EQ(GetUserDirectory(), "/tmp/zb user dir");
  EXPECT_EQ(GetInstallDirectory(), "relative/install");
}

TEST(HostSettings, DefaultDirectories) {
  EnvGuard user("BN_USER_DIRECTORY"), install("BN_INSTALL_DIRECTORY"), home("HOME");
  unsetenv("BN_USER_DIRECTORY");
  unsetenv("BN_INSTALL_DIRECTORY");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(GetUserDirectory(), "/home/someone/.binaryninja");
  // The install directory is the one the core library was loaded from.
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&BNGetInstallDirectory), &info), 0);
  std::filesystem::path core = std::filesystem::absolute(info.dli_fname);
  EXPECT_EQ(GetInstallDirectory(), core.parent_path().string());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(GetInstallDirectory()) / core.filename()));
  unsetenv("HOME");
  EXPECT_EQ(GetUserDirectory(), "");
}

TEST(HostSettings, UIEnabledCanBeSwitched) {
  bool before = BNIsUIEnabled();
  BNSetUIEnabled(true);
  EXPECT_TRUE(IsUIEnabled());
  BNSetUIEnabled(false);
  EXPECT_FALSE(IsUIEnabled());
  BNSetUIEnabled(before);
}

// BN_UI_ENABLED is read when the core starts: check it in fresh processes.
TEST(HostSettings, UIEnabledFromTheEnvironmentAtStartUp) {
  auto probe = [](const std::string& value) {
    return zbtest::run_process({ZB_UI_PROBE}, {{"BN_UI_ENABLED", value}}).out;
  };
  EXPECT_EQ(probe("1"), "1\n");
  EXPECT_EQ(probe("0"), "0\n");
  EXPECT_EQ(probe("yes"), "0\n");
  EXPECT_EQ(probe(""), "0\n");
}

}  // namespace
