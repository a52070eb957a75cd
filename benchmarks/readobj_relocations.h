#pragma once
// The outside measure the ELF benchmarks stand beside: llvm-readobj decoding and listing every
// relocation of an object (its output discarded).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

inline void time_readobj_relocations(benchmark::State& state, const std::string& object) {
  const std::string command = std::string(LLVM_READOBJ) + " --relocs '" + object + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("llvm-readobj failed");
  }
  state.SetLabel("llvm-readobj --relocs");
}
