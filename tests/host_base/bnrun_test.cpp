// bnrun as a user runs it: listing and running plug-in commands from a temporary user directory.
#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;
using zbtest::run_process;

namespace {

class Bnrun : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(user_ / "plugins");
    for (const char* name : {"alpha_plugin.so", "beta_plugin.so", "wrong_abi_plugin.so"})
      fs::copy_file(fs::path(ZB_TEST_PLUGIN_DIR) / name, user_ / "plugins" / name);
    input_ = work_ / "input.bin";
    zbtest::write_file(input_, "0123456789");
  }

  zbtest::ProcessResult bnrun(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), ZB_BNRUN);
    env.emplace("BN_USER_DIRECTORY", user_.path().string());
    env.emplace("BN_INSTALL_DIRECTORY", install_.path().string());
    env.emplace("BN_UI_ENABLED", "");
    env.emplace("ZB_MARKER_FILE", (work_ / "marker").string());
    return run_process(args, env);
  }

  zbtest::TempDir user_, install_, work_;
  fs::path input_;
};

TEST_F(Bnrun, ListShowsTheCommandsOfThePlugins) {
  auto r = bnrun({"--list", input_.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Test\\Alpha\tLog the length of the view\n"
            "Test\\Throw\tFail with an exception\n"
            "Test\\Save\tAsk where to save, then write there\n"
            "Test\\Beta\tOnly for views that are not empty\n");
  // The refused plug-in is reported on standard error and never started.
  EXPECT_NE(r.err.find("[error]"), std::string::npos);
  EXPECT_NE(r.err.find("wrong_abi_plugin.so"), std::string::npos);
  EXPECT_FALSE(fs::exists(work_ / "marker"));
}

TEST_F(Bnrun, RunsCommandsInOrder) {
  auto r = bnrun({"--run", "Test\\Beta", "--run", "Test\\Alpha", input_.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  size_t beta = r.err.find("beta ran"), alpha = r.err.find("alpha: 10 bytes, 100% {} literal");
  ASSERT_NE(beta, std::string::npos) << r.err;
  ASSERT_NE(alpha, std::string::npos) << r.err;
  EXPECT_LT(beta, alpha);
}

TEST_F(Bnrun, ThrowingCommandIsLoggedAndFailsTheRun) {
  auto r = bnrun({"--run", "Test\\Throw", "--run", "Test\\Alpha", input_.string()});
  EXPECT_EQ(r.exit_code, 1) << r.err;  // a clean non-zero exit, not a crash
  EXPECT_NE(r.err.find("[error] Plug-in command 'Test\\Throw' raised an exception: alpha failed on purpose"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("alpha: 10 bytes"), std::string::npos);  // stops at the failure
}

TEST_F(Bnrun, UnknownCommandOrFileFails) {
  auto missing_command = bnrun({"--run", "Test\\Nope", input_.string()});
  EXPECT_EQ(missing_command.exit_code, 1);
  EXPECT_NE(missing_command.err.find("Test\\Nope"), std::string::npos);
  auto missing_file = bnrun({"--run", "Test\\Alpha", (work_ / "absent.bin").string()});
  EXPECT_EQ(missing_file.exit_code, 1);
  EXPECT_NE(missing_file.err.find("absent.bin"), std::string::npos);
}

TEST_F(Bnrun, BadCommandLinesAreRefused) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--run"}, {"--bogus", input_.string()}, {"a", "b"}, {"--run", "Test\\Alpha"}}) {
    auto r = bnrun(args);
    EXPECT_EQ(r.exit_code, 2) << testing::PrintToString(args);
    EXPECT_NE(r.err.find("usage: bnrun"), std::string::npos);
  }
  EXPECT_EQ(bnrun({"--help"}).exit_code, 0);
}

TEST_F(Bnrun, AnswerSaveReachesThePluginsDialog) {
  fs::path target = work_ / "out dir" / "saved.txt";
  fs::create_directories(target.parent_path());
  auto r = bnrun({"--answer-save", target.string(), "--run", "Test\\Save", input_.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(zbtest::read_file(target), "alpha saw 10 bytes\n");
  // The plug-in's message box is shown on standard error.
  EXPECT_NE(r.err.find("[message box, info] Info: Saved here: " + target.string()), std::string::npos) << r.err;
}

TEST_F(Bnrun, WithoutAnAnswerTheSaveDialogCancels) {
  auto r = bnrun({"--run", "Test\\Save", input_.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("alpha: save cancelled"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[message box"), std::string::npos);
}

// The plug-ins' loggers write into the host log (shown with level and logger name) when the user
// interface is reported: by default, with --ui or by the environment. Headless, they write the bare
// message straight to standard error, whatever the environment says; of --ui and --headless the
// last one given holds.
TEST_F(Bnrun, UIEnabledDecidesWhereThePluginsLog) {
  struct Case {
    std::vector<std::string> options;
    std::string ui_environment;
    bool host_log;
  };
  for (const Case& c : {Case{{}, "", true}, Case{{"--ui"}, "", true}, Case{{}, "1", true},
                        Case{{"--headless"}, "", false}, Case{{"--headless"}, "1", false},
                        Case{{"--headless", "--ui"}, "", true}, Case{{"--ui", "--headless"}, "", false}}) {
    SCOPED_TRACE(testing::PrintToString(c.options) + " BN_UI_ENABLED=" + c.ui_environment);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--list", input_.string()});
    auto r = bnrun(args, {{"BN_UI_ENABLED", c.ui_environment}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* message : {"alpha plugin registered\n", "beta plugin registered\n"}) {
      const bool in_host_log = r.err.find(std::string("[info] zuvo-analysis-plugin: ") + message) != std::string::npos;
      const bool bare = r.err.starts_with(message) || r.err.find(std::string("\n") + message) != std::string::npos;
      EXPECT_EQ(in_host_log, c.host_log) << r.err;
      EXPECT_EQ(bare, !c.host_log) << r.err;
    }
  }
}

}  // namespace
