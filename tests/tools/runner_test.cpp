// bnrun with the project's plug-ins, as a user runs it: a command that logged an error fails the
// run, and a missing command (or none at all) names the folders the plug-ins were looked for in.
#include <gtest/gtest.h>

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

// With the user interface reported, the plug-ins log into the host log, where bnrun sees them.
TEST_F(Runner, ACommandThatLoggedAnErrorFailsTheRun) {
  add_project_plugins();
  const fs::path database = create_database(fixture("windows-arm64.dll"), "app.bndb");
  zbtest::write_file(work_ / "notes.bin", std::string(256, 'z'));
  const fs::path raw = create_database((work_ / "notes.bin").string(), "notes.bndb");

  struct Case {
    std::vector<std::string> args;
    std::string command;
    std::string logged;  // the plug-in's own error, as the host log shows it
  };
  const fs::path unwritable = work_ / "no-such-folder" / "app.dwarf";
  for (const Case& c :
       {Case{{"--answer-save", unwritable.string(), "--run", kExport, database.string()}, kExport,
             "[error] zuvo-dwarf-plugin: Can't write the DWARF file " + unwritable.string()},
        Case{{"--run", kEnhance, raw.string()}, kEnhance, "[error] zuvo-analysis-plugin: Unknown format for " + raw.string()}}) {
    std::vector<std::string> args{"--ui"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = run("bnrun", args);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find(c.logged + "\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("[error] Plug-in command '" + c.command + "' logged an error\n"), std::string::npos)
        << result.err;
  }
  EXPECT_FALSE(fs::exists(unwritable));
}

// A command that logged an error has run to its end: the next commands and the save still run,
// and the run fails.
TEST_F(Runner, ACommandThatLoggedAnErrorLetsTheRunGoOnButFailsIt) {
  add_project_plugins();
  zbtest::write_file(work_ / "notes.bin", std::string(256, 'z'));
  const fs::path raw = create_database((work_ / "notes.bin").string(), "notes.bndb");
  const fs::path dwarf = work_ / "notes.dwarf", saved = work_ / "saved.bndb";
  const auto result = run("bnrun", {"--ui", "--answer-save", dwarf.string(), "--run", kEnhance, "--run", kExport,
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
  const auto result = run("bnrun", {"--ui", "--answer-save", dwarf.string(), "--run", kEnhance, "--run", kExport,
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
