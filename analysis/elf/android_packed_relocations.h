#pragma once
// Names and types every field of the Android packed relocation tables (APS2).
#include "analysis/elf/analyzer_base.h"

namespace analysis_plugin::elf::analyzers {

class AndroidPackedRelocations : public AnalyzerBase {
public:
  using AnalyzerBase::AnalyzerBase;
  ~AndroidPackedRelocations() override;
  void run() override;
  // Types the table whose file address is the entry's value.
  void process_packed(const ZUVO::ELF::DynamicEntry& entry);
};

}  // namespace analysis_plugin::elf::analyzers
