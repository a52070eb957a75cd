// Test plug-in: a command with a validity callback, using the same logger name as alpha.
#include "binaryninja/logger.hpp"
#include "binaryninjaapi.h"

using namespace BinaryNinja;

extern "C" {

BINARYNINJAPLUGIN uint32_t CorePluginABIVersion() { return BN_CURRENT_CORE_ABI_VERSION; }

BINARYNINJAPLUGIN bool CorePluginInit() {
  PluginCommand::Register(
      "Test\\Beta", "Only for views that are not empty",
      [](BinaryView*) { binaryninja::core::Logger::instance("zuvo-analysis-plugin").info("beta ran"); },
      [](BinaryView* view) { return view && view->GetLength() > 0; });
  binaryninja::core::Logger::instance("zuvo-analysis-plugin").info("beta plugin registered");
  return true;
}

}  // extern "C"
