#pragma once
// The analyzer of one file format, and the single entry into the analysis: `from_bv` recognises
// the format of the view's original file, parses it and returns that format's analyzer.
#include <memory>

#include "analysis/type_builder.h"
#include "binaryninjaapi.h"

namespace analysis_plugin {

class Analyzer {
public:
  // The analyzer for the view's original file; empty when the format is unknown (logged), a dyld
  // shared cache (not logged), or the format's factory refused it (logged there).
  static std::unique_ptr<Analyzer> from_bv(BinaryNinja::BinaryView& view);

  Analyzer(const Analyzer&) = delete;
  Analyzer& operator=(const Analyzer&) = delete;

  // Runs the format's passes; called once by the owner.
  virtual void run() = 0;
  virtual ~Analyzer() = default;

protected:
  Analyzer(BinaryNinja::BinaryView& bv, std::unique_ptr<TypeBuilder> types) : bv_(&bv), types_(std::move(types)) {}

  BinaryNinja::BinaryView* bv_;
  std::unique_ptr<TypeBuilder> types_;
};

}  // namespace analysis_plugin
