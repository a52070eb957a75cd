// Entry points of the analysis plug-in.
#include <cstdint>

#include "analysis/commands.h"
#include "binaryninjaapi.h"

extern "C" {

BINARYNINJAPLUGIN uint32_t CorePluginABIVersion() { return 187; }

BINARYNINJAPLUGIN bool CorePluginInit() {
  analysis_plugin::commands::register_commands();
  return true;
}

}  // extern "C"
