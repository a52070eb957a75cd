#include "plugins/commands.h"

#include <cstdlib>
#include <mutex>

#include "base/guard.h"
#include "base/strings.h"
#include "log/log.h"

namespace bncore {
namespace {

struct CommandState {
  std::mutex lock;
  std::vector<PluginCommand> commands;
};

CommandState& state() {
  static CommandState* s = new CommandState();  // commands may be listed during exit
  return *s;
}

std::vector<PluginCommand> snapshot() {
  std::lock_guard g(state().lock);
  return state().commands;
}

// A validity callback that fails counts as "not valid".
bool is_valid_for(const PluginCommand& c, BNBinaryView* view) {
  if (!c.is_valid) return true;
  return guard(
      "plug-in command validity", [&] { return c.is_valid(c.context, view); }, false);
}

BNPluginCommandInfo* to_c(const std::vector<PluginCommand>& commands, size_t* count) {
  auto* out = static_cast<BNPluginCommandInfo*>(std::calloc(commands.size() + 1, sizeof(BNPluginCommandInfo)));
  if (!out) throw std::bad_alloc();
  for (size_t i = 0; i < commands.size(); ++i) {
    out[i].name = alloc_string(commands[i].name);
    out[i].description = alloc_string(commands[i].description);
    out[i].action = commands[i].action;
    out[i].is_valid = commands[i].is_valid;
    out[i].context = commands[i].context;
  }
  if (count) *count = commands.size();
  return out;
}

}  // namespace

void clear_plugin_commands() {
  std::lock_guard g(state().lock);
  state().commands.clear();
}

}  // namespace bncore

using namespace bncore;

extern "C" {

void BNRegisterPluginCommand(const char* name, const char* description, BNPluginCommandAction action,
                             BNPluginCommandIsValid is_valid, void* context) {
  if (!name || !*name || !action) {
    write_log(ErrorLog, "Refusing to register a plug-in command without a name or an action");
    return;
  }
  BN_GUARD(
      [&] {
        std::lock_guard g(state().lock);
        state().commands.push_back(PluginCommand{name, from_c(description), action, is_valid, context});
        return 0;
      }(),
      0);
}

BNPluginCommandInfo* BNGetAllPluginCommands(size_t* count) {
  if (count) *count = 0;
  return BN_GUARD(to_c(snapshot(), count), nullptr);
}

BNPluginCommandInfo* BNGetValidPluginCommands(BNBinaryView* view, size_t* count) {
  if (count) *count = 0;
  return BN_GUARD(
      [&] {
        std::vector<PluginCommand> valid;
        for (const PluginCommand& c : snapshot())
          if (is_valid_for(c, view)) valid.push_back(c);
        return to_c(valid, count);
      }(),
      nullptr);
}

void BNFreePluginCommandList(BNPluginCommandInfo* commands, size_t count) {
  if (!commands) return;
  for (size_t i = 0; i < count; ++i) {
    std::free(commands[i].name);
    std::free(commands[i].description);
  }
  std::free(commands);
}

BNPluginCommandResult BNExecutePluginCommand(BNBinaryView* view, const char* name) {
  return BN_GUARD(
      [&] {
        std::optional<PluginCommand> found;
        for (const PluginCommand& c : snapshot())
          if (c.name == from_c(name)) {
            found = c;
            break;
          }
        if (!found) {
          write_log(ErrorLog, "No plug-in command named '{}'", from_c(name));
          return PluginCommandNotFound;
        }
        if (!is_valid_for(*found, view)) {
          write_log(ErrorLog, "Plug-in command '{}' is not valid for this view", found->name);
          return PluginCommandNotValid;
        }
        // The command runs without any core lock held, so it may use the whole interface.
        bool ok = guard(
            found->name, [&] { return found->action(found->context, view); }, false);
        if (!ok) {
          write_log(ErrorLog, "Plug-in command '{}' failed", found->name);
          return PluginCommandFailed;
        }
        return PluginCommandSucceeded;
      }(),
      PluginCommandFailed);
}

}  // extern "C"
