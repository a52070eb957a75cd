#include "analysis/commands.h"

#include <memory>

#include "analysis/analyzer.h"
#include "analysis/log.h"

namespace analysis_plugin::commands {

void register_commands() {
  BinaryNinja::PluginCommand::Register("ZUVO\\Enhance Analysis", "Enhance the analysis of the current binary with ZUVO",
                                       run_analysis);
  log().info("ZUVO analysis plugin registered");
}

void run_analysis(BinaryNinja::BinaryView* view) {
  // Exceptions are not caught: the analyzer is destroyed on the way out and the host sees them.
  std::unique_ptr<Analyzer> analyzer = Analyzer::from_bv(*view);
  if (!analyzer) return;
  analyzer->run();
}

}  // namespace analysis_plugin::commands
