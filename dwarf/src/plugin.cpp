// Entry points the host calls when it loads the plug-in.
#include "binaryninjaapi.h"
#include "dwarf_plugin/commands.hpp"

extern "C" {

BINARYNINJAPLUGIN uint32_t CorePluginABIVersion() { return BN_CURRENT_CORE_ABI_VERSION; }

BINARYNINJAPLUGIN bool CorePluginInit() {
  dwarf_plugin::commands::register_commands();
  return true;
}

}  // extern "C"
