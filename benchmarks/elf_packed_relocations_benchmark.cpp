// The ELF analysis (the command's work: Analyzer::from_bv, then run) on an Android aarch64 object
// with 200,000 packed relocations, next to llvm-readobj listing the same relocations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "analysis/analyzer.h"
#include "binaryninjaapi.h"

namespace {

void EnhanceAnalysis(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BinaryNinja::Ref<BinaryNinja::BinaryView> view = BinaryNinja::Load(PACKED_OBJECT, false, "{}");
    if (!view) return state.SkipWithError("load failed");
    state.ResumeTiming();
    auto analyzer = analysis_plugin::Analyzer::from_bv(*view);
    if (!analyzer) return state.SkipWithError("no analyzer");
    analyzer->run();
    state.PauseTiming();
    analyzer.reset();
    view->GetFile()->Close();
    state.ResumeTiming();
  }
  state.SetLabel("Analyzer::from_bv + run");
}
BENCHMARK(EnhanceAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadobjRelocations(benchmark::State& state) {
  const std::string command = std::string(LLVM_READOBJ) + " --relocs '" PACKED_OBJECT "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("llvm-readobj failed");
  }
  state.SetLabel("llvm-readobj --relocs");
}
BENCHMARK(ReadobjRelocations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
