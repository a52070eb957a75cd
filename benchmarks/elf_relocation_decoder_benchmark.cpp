// The format library's relocation decoder on an Android aarch64 object whose packed table holds
// 240,000 relocations, next to llvm-readobj decoding and listing the same relocations.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "readobj_relocations.h"
#include "zuvo/elf.hpp"

namespace {

std::vector<uint8_t> object_bytes() {
  std::ifstream in(PACKED_OBJECT, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Times `parse()` (a parsed file) and reports how many relocations it gives.
template <typename Parse>
void time_parse(benchmark::State& state, Parse&& parse) {
  size_t count = 0;
  for (auto _ : state) {
    auto bin = parse();
    if (!bin) return state.SkipWithError("parse failed");
    count = bin->relocations().size();
    benchmark::DoNotOptimize(bin->relocations().data());
  }
  state.counters["relocations"] = static_cast<double>(count);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

// Relocations only: the decoder's own work on bytes in memory.
void DecodeRelocations(benchmark::State& state) {
  const std::vector<uint8_t> bytes = object_bytes();
  ZUVO::ELF::ParserConfig config;
  config.parse_dyn_symbols = false;
  config.parse_symtab_symbols = false;
  config.parse_notes = false;
  time_parse(state, [&] { return ZUVO::ELF::Parser::parse(std::span<const uint8_t>(bytes), config); });
}
BENCHMARK(DecodeRelocations)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole file as the host's loader reads it: from its path, with every table.
void ParseFile(benchmark::State& state) {
  time_parse(state, [] { return ZUVO::ELF::Parser::parse(std::string_view(PACKED_OBJECT)); });
}
BENCHMARK(ParseFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadobjRelocations(benchmark::State& state) { time_readobj_relocations(state, PACKED_OBJECT); }
BENCHMARK(ReadobjRelocations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
