/*
 * Sets up a temporary user directory with a copy of the DWARF plug-in, and runs bnrun with that
 * directory and a separate empty install directory in its environment. export_to runs the
 * plug-in's export command on an input and answers its save prompt with the output path.
 */
#include "plugin_user.h"

namespace dwptest {

namespace fs = std::filesystem;

PluginUser::PluginUser() {
  fs::create_directories(user_ / "plugins");
  fs::copy_file(DWP_PLUGIN, user_ / "plugins" / fs::path(DWP_PLUGIN).filename());
}

zbtest::ProcessResult PluginUser::bnrun(std::vector<std::string> args) const {
  // The bnrun executable goes in front as the program to run.
  args.insert(args.begin(), ZB_BNRUN);
  return zbtest::run_process(args, {{"BN_USER_DIRECTORY", user_.path().string()},
                                    {"BN_INSTALL_DIRECTORY", install_.path().string()},
                                    {"BN_UI_ENABLED", ""}});
}

zbtest::ProcessResult PluginUser::export_to(const fs::path& out, const std::string& input) const {
  return bnrun({"--answer-save", out.string(), "--run", "ZUVO\\Export as DWARF", input});
}

}  // namespace dwptest
