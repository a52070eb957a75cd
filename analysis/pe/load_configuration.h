#pragma once
// The load-configuration pass.
#include "analysis/pe/analyzer_base.h"

namespace analysis_plugin::pe::analyzers {

class LoadConfiguration : public AnalyzerBase {
public:
  using AnalyzerBase::AnalyzerBase;
  void run() override;
};

}  // namespace analysis_plugin::pe::analyzers
