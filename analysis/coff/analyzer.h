#pragma once
// The COFF analyzer: recognises and parses the object file and has no passes.
#include <memory>

#include "analysis/analyzer.h"
#include "zuvo/coff.hpp"

namespace analysis_plugin::coff {

class Analyzer : public analysis_plugin::Analyzer {
public:
  static std::unique_ptr<analysis_plugin::Analyzer> from_bv(BinaryNinja::BinaryView& view);

  void run() override {}
  ~Analyzer() override;

protected:
  Analyzer(BinaryNinja::BinaryView& view, std::unique_ptr<ZUVO::COFF::Binary> bin);

  std::unique_ptr<ZUVO::COFF::Binary> bin_;
};

}  // namespace analysis_plugin::coff
