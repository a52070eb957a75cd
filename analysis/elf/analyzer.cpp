#include "analysis/elf/analyzer.h"

namespace analysis_plugin::elf {

std::unique_ptr<analysis_plugin::Analyzer> Analyzer::from_bv(BinaryNinja::BinaryView&) { return nullptr; }

}  // namespace analysis_plugin::elf
