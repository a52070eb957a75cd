// Plug-ins loaded from a temporary user directory into a process that itself uses the support
// library: each keeps its own logger registry under the same logger name, their commands are
// registered, and bad plug-ins are refused without harm.
#include <gtest/gtest.h>

#include "binaryninja/logger.hpp"
#include "test_support.h"

using namespace BinaryNinja;
namespace fs = std::filesystem;

namespace {

const char* kLoggerName = "zuvo-analysis-plugin";

class PluginLoading : public testing::Test {
protected:
  static void SetUpTestSuite() {
    user_ = new zbtest::TempDir();
    install_ = new zbtest::TempDir();
    fs::path plugins = *user_ / "plugins";
    fs::create_directories(plugins);
    for (const char* name : {"alpha_plugin.so", "beta_plugin.so", "wrong_abi_plugin.so", "failing_plugin.so"})
      fs::copy_file(fs::path(ZB_TEST_PLUGIN_DIR) / name, plugins / name);
    zbtest::write_file(plugins / "broken.so", "not a shared library");
    zbtest::write_file(plugins / "readme.txt", "ignored");
    setenv("BN_USER_DIRECTORY", user_->path().c_str(), 1);
    setenv("BN_INSTALL_DIRECTORY", install_->path().c_str(), 1);
    setenv("ZB_MARKER_FILE", (*user_ / "marker").c_str(), 1);

    BNSetUIEnabled(true);
    listener_ = new zbtest::RecordingListener();
    // The test process makes its logger first, under the name the plug-ins use too.
    binaryninja::core::Logger::instance(kLoggerName).info("test process before {}", "loading");
    BNInitPlugins(false);  // install directory only: it has no plug-ins
    commands_before_user_ = PluginCommand::GetList().size();
    BNInitPlugins(true);
    BNInitPlugins(true);  // a second start-up loads nothing again
  }
  static void TearDownTestSuite() {
    delete listener_;
    delete user_;
    delete install_;
  }

  static std::vector<zbtest::LogRecord> from_logger(const std::string& text) {
    std::vector<zbtest::LogRecord> out;
    for (const auto& r : listener_->containing(text))
      if (r.logger == kLoggerName) out.push_back(r);
    return out;
  }

  static inline zbtest::TempDir* user_ = nullptr;
  static inline zbtest::TempDir* install_ = nullptr;
  static inline zbtest::RecordingListener* listener_ = nullptr;
  static inline size_t commands_before_user_ = 0;
};

TEST_F(PluginLoading, CommandsOfBothPluginsInNameOrder) {
  EXPECT_EQ(commands_before_user_, 0u);
  std::vector<std::string> names;
  for (const auto& c : PluginCommand::GetList()) names.push_back(c.GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Test\\Alpha", "Test\\Throw", "Test\\Save", "Test\\Beta"}));

  size_t count = 0;
  char** loaded = BNGetLoadedPlugins(&count);
  std::vector<std::string> paths(loaded, loaded + count);
  BNFreeStringList(loaded, count);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(fs::path(paths[0]).filename(), "alpha_plugin.so");
  EXPECT_EQ(fs::path(paths[1]).filename(), "beta_plugin.so");
}

TEST_F(PluginLoading, AllThreeLogUnderTheSameNameWithoutClashing) {
  auto test = from_logger("test process before loading");
  auto alpha = from_logger("alpha plugin registered");
  auto beta = from_logger("beta plugin registered");
  ASSERT_EQ(test.size(), 1u);
  ASSERT_EQ(alpha.size(), 1u);
  ASSERT_EQ(beta.size(), 1u);
  EXPECT_EQ(alpha[0].text, "alpha plugin registered\n");
  EXPECT_EQ(alpha[0].level, InfoLog);
  EXPECT_EQ(beta[0].level, InfoLog);

  // The test process's logger is still its own and still works after the plug-ins made theirs.
  auto& mine = binaryninja::core::Logger::instance(kLoggerName);
  EXPECT_EQ(&mine, &binaryninja::core::Logger::instance(kLoggerName));
  mine.warn("test process after {}", "loading");
  auto after = from_logger("test process after loading");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].level, WarningLog);

  // The plug-ins' commands log through their own loggers.
  Ref<FileMetadata> file = new FileMetadata();
  Ref<BinaryView> view = new BinaryView(BNCreateRawViewFromData(file->GetObject(), "abc", 3));
  EXPECT_EQ(ExecutePluginCommand(view, "Test\\Alpha"), PluginCommandSucceeded);
  EXPECT_EQ(ExecutePluginCommand(view, "Test\\Beta"), PluginCommandSucceeded);
  auto ran = from_logger("alpha: 3 bytes");
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].text, "alpha: 3 bytes, 100% {} literal\n");
  EXPECT_EQ(from_logger("beta ran").size(), 1u);
  file->Close();
}

TEST_F(PluginLoading, WrongAbiIsRefusedBeforeItsStartUp) {
  EXPECT_FALSE(fs::exists(*user_ / "marker"));
  auto refused = listener_->containing("wrong_abi_plugin.so");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].level, ErrorLog);
  EXPECT_NE(refused[0].text.find("ABI version 186"), std::string::npos) << refused[0].text;
}

TEST_F(PluginLoading, FailedStartUpAndUnloadableFilesAreLoggedNotFatal) {
  auto failing = listener_->containing("failing_plugin.so");
  ASSERT_EQ(failing.size(), 1u);
  EXPECT_EQ(failing[0].level, ErrorLog);
  EXPECT_NE(failing[0].text.find("failed to initialise"), std::string::npos);
  auto broken = listener_->containing("broken.so");
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].level, ErrorLog);
  EXPECT_TRUE(listener_->containing("readme.txt").empty());
}

}  // namespace
