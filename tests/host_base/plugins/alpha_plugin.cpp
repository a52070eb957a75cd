// Test plug-in: commands that log, throw, and use the save dialog and a message box.
#include <fstream>
#include <stdexcept>
#include <string>

#include "binaryninja/logger.hpp"
#include "binaryninjaapi.h"

using namespace BinaryNinja;

namespace {

binaryninja::core::Logger& plugin_log() { return binaryninja::core::Logger::instance("zuvo-analysis-plugin"); }

void save(BinaryView* view) {
  char* answer = nullptr;
  if (!BNGetSaveFileNameInput(&answer, "Save Location", "", "")) {
    plugin_log().info("alpha: save cancelled");
    return;
  }
  std::string path = answer;
  BNFreeString(answer);
  std::ofstream(path) << "alpha saw " << view->GetLength() << " bytes\n";
  std::string text = "Saved here: " + path;
  BNShowMessageBox("Info", text.c_str(), OKButtonSet, InformationIcon);
}

}  // namespace

extern "C" {

BINARYNINJAPLUGIN uint32_t CorePluginABIVersion() { return BN_CURRENT_CORE_ABI_VERSION; }

BINARYNINJAPLUGIN bool CorePluginInit() {
  PluginCommand::Register("Test\\Alpha", "Log the length of the view",
                          [](BinaryView* view) { plugin_log().info("alpha: {} bytes, 100% {{}} literal", view->GetLength()); });
  PluginCommand::Register("Test\\Throw", "Fail with an exception",
                          [](BinaryView*) { throw std::runtime_error("alpha failed on purpose"); });
  PluginCommand::Register("Test\\Save", "Ask where to save, then write there", save);
  plugin_log().info("alpha plugin registered");
  return true;
}

}  // extern "C"
