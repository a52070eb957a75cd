// How long the format library takes to parse a large shared library with all its relocations, and
// how long the host takes to load it as a view with and without analysis.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "binaryninjaapi.h"
#include "zuvo/elf.hpp"

namespace {

const char* const kLibraries[] = {"/lib/x86_64-linux-gnu/libc.so.6", "/lib/x86_64-linux-gnu/libstdc++.so.6"};

void ElfParse(benchmark::State& state) {
  const std::string path = kLibraries[state.range(0)];
  if (!std::filesystem::exists(path)) return state.SkipWithError("library not present");
  size_t relocations = 0;
  for (auto _ : state) {
    auto elf = ZUVO::ELF::Parser::parse(path);
    if (!elf) return state.SkipWithError("parse failed");
    relocations = elf->relocations().size();
    benchmark::DoNotOptimize(relocations);
  }
  state.SetLabel(path + ", " + std::to_string(relocations) + " relocations");
}
BENCHMARK(ElfParse)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void HostLoad(benchmark::State& state) {
  const std::string path = kLibraries[state.range(0)];
  const bool analysis = state.range(1) != 0;
  if (!std::filesystem::exists(path)) return state.SkipWithError("library not present");
  for (auto _ : state) {
    BinaryNinja::Ref<BinaryNinja::BinaryView> view = BinaryNinja::Load(path, analysis);
    if (!view) return state.SkipWithError("load failed");
    view->GetFile()->Close();
  }
  state.SetLabel(path + (analysis ? ", with analysis" : ", without analysis"));
}
BENCHMARK(HostLoad)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
