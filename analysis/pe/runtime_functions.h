#pragma once
// The runtime-functions pass: a function at the start of every entry of the exception table and,
// for ARM64, the .pdata record and its .xdata unwind data typed in the view.
#include <cstdint>

#include "analysis/pe/analyzer_base.h"

namespace analysis_plugin::pe::analyzers {

class RuntimeFunctions : public AnalyzerBase {
public:
  // Bytes of one ARM64 .pdata record.
  static constexpr uint64_t PDATA_SIZE = 8;

  using AnalyzerBase::AnalyzerBase;

  void run() override;

  BinaryNinja::Ref<BinaryNinja::Platform> windows_x64();
  BinaryNinja::Ref<BinaryNinja::Platform> windows_arm64();

private:
  void define_arm64(const ZUVO::PE::RuntimeFunctionAArch64& entry);
  void define_xdata(uint64_t xdata, const ZUVO::PE::unwind_aarch64::UnpackedFunction& unwind);
  void create_function(const BinaryNinja::Ref<BinaryNinja::Platform>& platform, uint64_t address);
};

}  // namespace analysis_plugin::pe::analyzers
