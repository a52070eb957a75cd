#pragma once
// The PE analyzer: the parsed image and its passes (runtime functions, then load configuration).
#include <memory>
#include <vector>

#include "analysis/analyzer.h"
#include "analysis/pe/analyzer_base.h"
#include "zuvo/pe.hpp"

namespace analysis_plugin::pe {

class Analyzer : public analysis_plugin::Analyzer {
public:
  // Parses the view's original file; empty (after "Can't parse '{}'") when it cannot be parsed.
  static std::unique_ptr<analysis_plugin::Analyzer> from_bv(BinaryNinja::BinaryView& view);

  void run() override;
  // Passes last-first, then the parsed file, then (in the base) the type builder.
  ~Analyzer() override;

protected:
  Analyzer(BinaryNinja::BinaryView& view, std::unique_ptr<ZUVO::PE::Binary> bin);

  std::unique_ptr<ZUVO::PE::Binary> bin_;
  std::vector<std::unique_ptr<AnalyzerBase>> analyzers_;
};

}  // namespace analysis_plugin::pe
