#pragma once
// The registered plug-in commands.
#include <optional>
#include <string>
#include <vector>

#include "binaryninjacore/plugins.h"

namespace bncore {

struct PluginCommand {
  std::string name;
  std::string description;
  BNPluginCommandAction action = nullptr;
  BNPluginCommandIsValid is_valid = nullptr;
  void* context = nullptr;
};

void clear_plugin_commands();

}  // namespace bncore
