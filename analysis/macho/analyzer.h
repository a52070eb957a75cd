#pragma once
// The Mach-O analyzer: recognises and parses the file, keeps the slice of the view's
// architecture, and has no passes.
#include <memory>
#include <optional>
#include <string>

#include "analysis/analyzer.h"
#include "zuvo/macho.hpp"

namespace analysis_plugin::macho {

// The Mach-O CPU type of a host architecture name (exact match); empty when unsupported.
std::optional<ZUVO::MachO::Header::CPU_TYPE> cpu_type_of(const std::string& arch_name);

class Analyzer : public analysis_plugin::Analyzer {
public:
  static std::unique_ptr<analysis_plugin::Analyzer> from_bv(BinaryNinja::BinaryView& view);

  void run() override {}
  ~Analyzer() override;

protected:
  Analyzer(BinaryNinja::BinaryView& view, std::unique_ptr<ZUVO::MachO::Binary> bin);

  std::unique_ptr<ZUVO::MachO::Binary> bin_;
};

}  // namespace analysis_plugin::macho
