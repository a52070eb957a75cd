// bnrun with the project's plug-ins, as a user runs it: a command that logged an error fails the
// run (unless bnrun runs headless), and a missing command (or none at all) names the folders the
// plug-ins were looked for in.
#include <gtest/gtest.h>

#include <algorithm>

#include "tool_runner.h"

namespace {

using tools_test::fixture;
namespace fs = std::filesystem;

const std::string kEnhance = "ZUVO\\Enhance Analysis";
const std::string kExport = "ZUVO\\Export as DWARF";

class Runner : public tools_test::ToolTest {
protected:
  void add_project_plugins() {
    for (const char* name : {"zuvo-analysis-plugin-linux-x86_64.so", "zuvo-dwarf-plugin-linux-x86_64.so"})
      fs::create_symlink(fs::path(ZB_PLUGIN_DIR) / name, user_ / "plugins" / name);
  }
  // "<install>/plugins (no such folder), <user>/plugins": the test's user folder has plug-ins.
  std::string searched_folders() const {
    return (install_ / "plugins").string() + " (no such folder), " + (user_ / "plugins").string();
  }
};

// A plug-in command that logs an error of its own: the DWARF export to a path that cannot be
// written, the analysis of a file of no known format.
struct FailingCommand {
  std::vector<std::string> args;  // the options that run it, FILE last
  std::string command;
  std::string logger;
  std::string message;  // the plug-in's error, as its logger writes it
};

class FailingCommands : public Runner {
protected:
  void SetUp() override {
    add_project_plugins();
    const fs::path database = create_database(fixture("windows-arm64.dll"), "app.bndb");
    zbtest::write_file(work_ / "notes.bin", std::string(256, 'z'));
    const fs::path raw = create_database((work_ / "notes.bin").string(), "notes.bndb");
    cases_ = {{{"--answer-save", unwritable_.string(), "--run", kExport, database.string()}, kExport,
               "zuvo-dwarf-plugin", "Can't write the DWARF file " + unwritable_.string()},
              {{"--run", kEnhance, raw.string()}, kEnhance, "zuvo-analysis-plugin", "Unknown format for " + raw.string()}};
  }
  zbtest::ProcessResult run_case(const std::string& mode, const FailingCommand& c) {
    std::vector<std::string> args;
    if (!mode.empty()) args.push_back(mode);
    args.insert(args.end(), c.args.begin(), c.args.end());
    return run("bnrun", args);
  }

  const fs::path unwritable_ = work_ / "no-such-folder" / "app.dwarf";
  std::vector<FailingCommand> cases_;
};

// bnrun stands in for the user interface, by default or with --ui: the plug-ins log into the host
// log, where bnrun sees their errors.
TEST_F(FailingCommands, ACommandThatLoggedAnErrorFailsTheRun) {
  for (const char* mode : {"", "--ui"}) {
    for (const FailingCommand& c : cases_) {
      SCOPED_TRACE(std::string(mode) + " " + c.command);
      const auto result = run_case(mode, c);
      EXPECT_EQ(result.exit_code, 1) << result.err;
      EXPECT_NE(result.err.find("[error] " + c.logger + ": " + c.message + "\n"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("[error] Plug-in command '" + c.command + "' logged an error\n"), std::string::npos)
          << result.err;
    }
  }
  EXPECT_FALSE(fs::exists(unwritable_));
}

// Headless, the plug-ins write straight to standard error, past the host log: bnrun cannot see
// their errors, and the run succeeds.
TEST_F(FailingCommands, HeadlessThePluginsErrorsCannotFailTheRun) {
  for (const FailingCommand& c : cases_) {
    SCOPED_TRACE(c.command);
    const auto result = run_case("--headless", c);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> lines = tools_test::lines_of(result.err);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end()) << result.err;
    EXPECT_EQ(result.err.find(c.logger + ": "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("logged an error"), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(unwritable_));
}

// A command that logged an error has run to its end: the next commands and the save still run,
// and the run fails.
TEST_F(Runner, ACommandThatLoggedAnErrorLetsTheRunGoOnButFailsIt) {
  add_project_plugins();
  zbtest::write_file(work_ / "notes.bin", std::string(256, 'z'));
  const fs::path raw = create_database((work_ / "notes.bin").string(), "notes.bndb");
  const fs::path dwarf = work_ / "notes.dwarf", saved = work_ / "saved.bndb";
  const auto result = run("bnrun", {"--answer-save", dwarf.string(), "--run", kEnhance, "--run", kExport,
                                    "--save-db", saved.string(), raw.string()});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("[error] Plug-in command '" + kEnhance + "' logged an error\n"), std::string::npos)
      << result.err;
  EXPECT_TRUE(fs::exists(dwarf)) << result.err;
  EXPECT_TRUE(fs::exists(saved)) << result.err;
}

// Errors logged outside the commands (a refused plug-in at start-up) do not fail a good run.
TEST_F(Runner, ACommandThatLoggedNoErrorSucceeds) {
  add_project_plugins();
  add_refused_plugin();
  const fs::path database = create_database(fixture("windows-arm64.dll"), "app.bndb");
  const fs::path dwarf = work_ / "app.dwarf";
  const auto result = run("bnrun", {"--answer-save", dwarf.string(), "--run", kEnhance, "--run", kExport,
                                    database.string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(core_started(result)) << result.err;
  EXPECT_NE(result.err.find("[message box, info] Info: DWARF saved here: " + dwarf.string()), std::string::npos)
      << result.err;
}

TEST_F(Runner, AMissingCommandNamesTheFoldersSearched) {
  add_project_plugins();
  zbtest::write_file(work_ / "notes.bin", "notes");
  const auto result = run("bnrun", {"--run", "ZUVO\\Enhance Analyses", (work_ / "notes.bin").string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("[error] No plug-in command named 'ZUVO\\Enhance Analyses'\n"
                            "[error] Plug-in folders searched: " +
                            searched_folders() + "\n"),
            std::string::npos)
      << result.err;
}

TEST_F(Runner, ListingWithoutPluginsNamesTheFoldersSearched) {
  zbtest::write_file(work_ / "notes.bin", "notes");
  const auto result = run("bnrun", {"--list", (work_ / "notes.bin").string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("[warning] No plug-in commands; plug-in folders searched: " + searched_folders() + "\n"),
            std::string::npos)
      << result.err;
}

}  // namespace
