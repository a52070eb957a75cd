// Test plug-in built for another core ABI: the host must refuse it before its start-up runs. Its
// start-up would leave a marker file at $ZB_MARKER_FILE.
#include <cstdlib>
#include <fstream>

#include "binaryninjaapi.h"

extern "C" {

BINARYNINJAPLUGIN uint32_t CorePluginABIVersion() { return BN_CURRENT_CORE_ABI_VERSION - 1; }

BINARYNINJAPLUGIN bool CorePluginInit() {
  if (const char* marker = std::getenv("ZB_MARKER_FILE")) std::ofstream(marker) << "started\n";
  BinaryNinja::PluginCommand::Register("Test\\WrongAbi", "Must never be registered", [](BinaryNinja::BinaryView*) {});
  return true;
}

}  // extern "C"
