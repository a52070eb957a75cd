// bnrun: opens a file as a view, loads the plug-ins and lists or runs their commands. It stands in
// for the host's user interface, so it reports the interface as enabled unless run --headless.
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

enum class CommandOutcome {
  Ran,
  LoggedAnError,  // it ran to its end: what it did stays, and the run goes on, but fails
  Failed,         // missing, not valid for the view, or ended by an exception: the run stops
};

CommandOutcome run_command(BinaryNinja::BinaryView* view, const std::string& name) {
  BNPluginCommandResult result;
  size_t errors;
  {
    bnrun::ErrorWatch watch;
    result = BinaryNinja::ExecutePluginCommand(view, name);
    errors = watch.errors();
  }
  if (result == PluginCommandNotFound)
    BinaryNinja::LogText(ErrorLog, "Plug-in folders searched: " + bnrun::searched_plugin_folders());
  if (result != PluginCommandSucceeded) return CommandOutcome::Failed;
  if (errors == 0) return CommandOutcome::Ran;
  BinaryNinja::LogText(ErrorLog, "Plug-in command '" + name + "' logged an error");
  return CommandOutcome::LoggedAnError;
}

int run(const bnrun::Options& options) {
  BNLogToStderr(options.verbose ? DebugLog : InfoLog);
  // Before the plug-ins load, whatever BN_UI_ENABLED said: their loggers choose the host log or
  // standard error when they are made.
  BNSetUIEnabled(options.ui);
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
      bool stopped = false;
      for (const std::string& name : options.run) {
        const CommandOutcome outcome = run_command(view, name);
        if (outcome != CommandOutcome::Ran) status = 1;
        if (outcome == CommandOutcome::Failed) {
          stopped = true;
          break;
        }
      }
      if (!stopped && options.save_db && !view->CreateDatabase(*options.save_db, new BinaryNinja::SaveSettings()))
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
