// The ELF analysis (the command's work: Analyzer::from_bv, then run) on an Android aarch64 object
// with 200,000 packed relocations, next to llvm-readobj listing the same relocations.
#include <benchmark/benchmark.h>

#include "analysis/analyzer.h"
#include "binaryninjaapi.h"
#include "readobj_relocations.h"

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

void ReadobjRelocations(benchmark::State& state) { time_readobj_relocations(state, PACKED_OBJECT); }
BENCHMARK(ReadobjRelocations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
