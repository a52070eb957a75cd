// bnrun: opens a file as a view, loads the plug-ins and lists or runs their commands.
// Exit codes: 0 every requested command ran, 1 a command was missing, failed or logged an error, or
// the file could not be opened, 2 bad command line.
#include <cstdio>
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "console_handler.h"
#include "error_watch.h"
#include "open_view.h"
#include "options.h"
#include "plugin_folders.h"

namespace {

void list_commands() {
  const std::vector<BinaryNinja::PluginCommand> commands = BinaryNinja::PluginCommand::GetList();
  for (const auto& command : commands)
    std::printf("%s\t%s\n", command.GetName().c_str(), command.GetDescription().c_str());
  std::fflush(stdout);
  if (commands.empty())
    BinaryNinja::LogText(WarningLog, "No plug-in commands; plug-in folders searched: " + bnrun::searched_plugin_folders());
}

// Runs one command; false when it is missing, not valid for the view, failed or logged an error.
bool run_command(BinaryNinja::BinaryView* view, const std::string& name) {
  BNPluginCommandResult result;
  size_t errors;
  {
    bnrun::ErrorWatch watch;
    result = BinaryNinja::ExecutePluginCommand(view, name);
    errors = watch.errors();
  }
  if (result == PluginCommandNotFound)
    BinaryNinja::LogText(ErrorLog, "Plug-in folders searched: " + bnrun::searched_plugin_folders());
  else if (result == PluginCommandSucceeded && errors > 0)
    BinaryNinja::LogText(ErrorLog, "Plug-in command '" + name + "' logged an error");
  return result == PluginCommandSucceeded && errors == 0;
}

int run(const bnrun::Options& options) {
  BNLogToStderr(options.verbose ? DebugLog : InfoLog);
  if (options.ui) BNSetUIEnabled(true);
  bnrun::ConsoleHandler handler(options.answer_save);
  BinaryNinja::RegisterInteractionHandler(&handler);
  BNInitPlugins(true);

  int status = 0;
  if (options.list) list_commands();

  if (!options.file.empty()) {
    BinaryNinja::Ref<BinaryNinja::BinaryView> view = bnrun::open_view(options.file, options.analysis);
    if (!view) {
      status = 1;
    } else {
      for (const std::string& name : options.run) {
        if (!run_command(view, name)) {
          status = 1;
          break;
        }
      }
      if (status == 0 && options.save_db &&
          !view->CreateDatabase(*options.save_db, new BinaryNinja::SaveSettings()))
        status = 1;
      view->GetFile()->Close();
    }
  }

  BinaryNinja::RegisterInteractionHandler(nullptr);
  BNShutdown();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bnrun::ParseResult parsed = bnrun::parse_options(args);
  if (parsed.help) {
    std::fputs(bnrun::usage().c_str(), stdout);
    return 0;
  }
  if (!parsed.options) {
    std::fprintf(stderr, "bnrun: %s\n%s", parsed.error.c_str(), bnrun::usage().c_str());
    return 2;
  }
  return run(*parsed.options);
}
