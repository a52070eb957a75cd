// bnrun: opens a file as a view, loads the plug-ins and lists or runs their commands.
// Exit codes: 0 every requested command ran, 1 a command was missing or failed or the file could
// not be opened, 2 bad command line.
#include <cstdio>
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "console_handler.h"
#include "open_view.h"
#include "options.h"

namespace {

int run(const bnrun::Options& options) {
  BNLogToStderr(options.verbose ? DebugLog : InfoLog);
  if (options.ui) BNSetUIEnabled(true);
  bnrun::ConsoleHandler handler(options.answer_save);
  BinaryNinja::RegisterInteractionHandler(&handler);
  BNInitPlugins(true);

  int status = 0;
  if (options.list) {
    for (const auto& command : BinaryNinja::PluginCommand::GetList())
      std::printf("%s\t%s\n", command.GetName().c_str(), command.GetDescription().c_str());
    std::fflush(stdout);
  }

  if (!options.file.empty()) {
    BinaryNinja::Ref<BinaryNinja::BinaryView> view = bnrun::open_view(options.file, options.analysis);
    if (!view) {
      status = 1;
    } else {
      for (const std::string& name : options.run) {
        BNPluginCommandResult result = BinaryNinja::ExecutePluginCommand(view, name);
        if (result != PluginCommandSucceeded) {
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
