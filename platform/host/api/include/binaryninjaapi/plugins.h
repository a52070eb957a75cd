#pragma once
// Plug-in commands: actions the host offers on a view.
#include <functional>
#include <string>
#include <vector>

#include "binaryninjacore.h"
#include "binaryninjaapi/refcount.h"

namespace BinaryNinja {

class BinaryView;

class PluginCommand {
public:
  using Action = std::function<void(BinaryView*)>;
  using Validity = std::function<bool(BinaryView*)>;

  explicit PluginCommand(const BNPluginCommandInfo& info);

  // A command offered for every view. An exception thrown by the action is caught, logged at
  // error level and reported to the host as a failed run.
  static void Register(const std::string& name, const std::string& description, const Action& action);
  // A command offered for the views `is_valid` accepts.
  static void Register(const std::string& name, const std::string& description, const Action& action,
                       const Validity& is_valid);

  static std::vector<PluginCommand> GetList();
  static std::vector<PluginCommand> GetValidList(BinaryView* view);

  const std::string& GetName() const { return name_; }
  const std::string& GetDescription() const { return description_; }
  bool IsValid(BinaryView* view) const;
  // Runs the command on `view`; false when it failed or is not valid for the view.
  bool Execute(BinaryView* view) const;

private:
  std::string name_;
  std::string description_;
  BNPluginCommandAction action_ = nullptr;
  BNPluginCommandIsValid is_valid_ = nullptr;
  void* context_ = nullptr;
};

// Runs the first command called `name` on the view through the core.
BNPluginCommandResult ExecutePluginCommand(BinaryView* view, const std::string& name);

// Start-up and shutdown of the core for programs that drive it.
void InitPlugins(bool allow_user_plugins = true);
void Shutdown();
// The folders InitPlugins looks in for plug-ins, in load order.
std::vector<std::string> GetPluginDirectories(bool allow_user_plugins = true);

}  // namespace BinaryNinja
