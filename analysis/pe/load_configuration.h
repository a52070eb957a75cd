#pragma once
// The load-configuration pass: types the load-configuration directory with the members the
// image's directory actually holds and, for ARM64EC images, the hybrid metadata with its tables
// and dispatcher pointer slots.
#include <cstdint>

#include "analysis/pe/analyzer_base.h"
#include "zuvo/pe.hpp"

namespace analysis_plugin::pe::analyzers {

class LoadConfiguration : public AnalyzerBase {
public:
  using AnalyzerBase::AnalyzerBase;
  ~LoadConfiguration() override = default;

  void run() override;
  // Builds and defines the directory's structure, places it, and does the ARM64EC work.
  void update_loadconfig_ty();

private:
  // Types and places the ARM64EC metadata; returns the metadata's type, null when the image has
  // none (or the table has no type for it).
  BinaryNinja::Ref<BinaryNinja::Type> define_arm64ec_metadata();

  // The view address of a virtual address of the file (never taken as an RVA).
  uint64_t view_address_of_va(uint64_t va) const;

  const ZUVO::PE::LoadConfiguration* load_config_ = nullptr;
};

}  // namespace analysis_plugin::pe::analyzers
