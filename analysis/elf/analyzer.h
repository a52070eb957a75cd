#pragma once
// The ELF analyzer.
#include <memory>

#include "analysis/analyzer.h"

namespace analysis_plugin::elf {

class Analyzer : public analysis_plugin::Analyzer {
public:
  static std::unique_ptr<analysis_plugin::Analyzer> from_bv(BinaryNinja::BinaryView& view);
};

}  // namespace analysis_plugin::elf
