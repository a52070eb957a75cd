#pragma once
// Types the compact relative-relocation tables (RELR) as arrays of address-sized words.
#include <cstdint>

#include "analysis/elf/analyzer_base.h"

namespace analysis_plugin::elf::analyzers {

class RelativeRelocations : public AnalyzerBase {
public:
  using AnalyzerBase::AnalyzerBase;
  ~RelativeRelocations() override;
  void run() override;
  // Types the table of `size` bytes at the file address `address`.
  void process_relative(uint64_t address, uint64_t size);
};

}  // namespace analysis_plugin::elf::analyzers
