#pragma once
// Applies every relocation of the file that the host has not applied itself, and types the slots.
#include "analysis/elf/analyzer_base.h"

namespace analysis_plugin::elf::analyzers {

class Relocations : public AnalyzerBase {
public:
  using AnalyzerBase::AnalyzerBase;
  ~Relocations() override;
  void run() override;
};

}  // namespace analysis_plugin::elf::analyzers
