// The format library's relocation decoder on an Android aarch64 object whose packed table holds
// 240,000 relocations, next to llvm-readobj decoding and listing the same relocations.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zuvo/elf.hpp"

namespace {

std::vector<uint8_t> object_bytes() {
  std::ifstream in(PACKED_OBJECT, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void report(benchmark::State& state, size_t relocations) {
  state.counters["relocations"] = static_cast<double>(relocations);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * relocations));
}

// Relocations only: the decoder's own work on bytes in memory.
void DecodeRelocations(benchmark::State& state) {
  const std::vector<uint8_t> bytes = object_bytes();
  ZUVO::ELF::ParserConfig config;
  config.parse_dyn_symbols = false;
  config.parse_symtab_symbols = false;
  config.parse_notes = false;
  size_t count = 0;
  for (auto _ : state) {
    auto bin = ZUVO::ELF::Parser::parse(std::span<const uint8_t>(bytes), config);
    if (!bin) return state.SkipWithError("parse failed");
    count = bin->relocations().size();
    benchmark::DoNotOptimize(bin->relocations().data());
  }
  report(state, count);
}
BENCHMARK(DecodeRelocations)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole file as the host's loader reads it: from its path, with every table.
void ParseFile(benchmark::State& state) {
  size_t count = 0;
  for (auto _ : state) {
    auto bin = ZUVO::ELF::Parser::parse(std::string_view(PACKED_OBJECT));
    if (!bin) return state.SkipWithError("parse failed");
    count = bin->relocations().size();
    benchmark::DoNotOptimize(bin->relocations().data());
  }
  report(state, count);
}
BENCHMARK(ParseFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadobjRelocations(benchmark::State& state) {
  const std::string command = std::string(LLVM_READOBJ) + " --relocs '" PACKED_OBJECT "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("llvm-readobj failed");
  }
  state.SetLabel("llvm-readobj --relocs");
}
BENCHMARK(ReadobjRelocations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
