#pragma once
// The ELF analyzer: the parsed file and the passes its content calls for, run in a fixed order.
#include <memory>
#include <vector>

#include "analysis/analyzer.h"
#include "analysis/elf/analyzer_base.h"
#include "zuvo/elf.hpp"

namespace analysis_plugin::elf {

class Analyzer : public analysis_plugin::Analyzer {
public:
  // The analyzer of the view's original file, or empty (after an error) when it does not parse.
  static std::unique_ptr<analysis_plugin::Analyzer> from_bv(BinaryNinja::BinaryView& view);

  Analyzer(BinaryNinja::BinaryView& view, std::unique_ptr<ZUVO::ELF::Binary> bin);
  ~Analyzer() override;
  void run() override;

private:
  std::unique_ptr<ZUVO::ELF::Binary> bin_;
  std::vector<std::unique_ptr<AnalyzerBase>> analyzers_;
};

}  // namespace analysis_plugin::elf
