// How long the DWARF editor takes to build and write a large unit (50,000 types, 20,000
// functions, 50,000 variables), against how long llvm-dwarfdump --verify takes to read the same
// file back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "large_unit.hpp"
#include "zuvo/dwarf/editor.hpp"

namespace {

using ZUVO::dwarf::Editor;

constexpr zbtest::dwarf::LargeUnitSize kFullSize{50000, 20000, 50000};

std::string output_path() {
  const auto dir = std::filesystem::temp_directory_path() / "zuvo_dwarf_benchmark";
  std::filesystem::create_directories(dir);
  return (dir / "large.debug").string();
}

// Argument 0: building the unit and writing it; 1: writing alone.
void DwarfEditorWrite(benchmark::State& state) {
  const bool write_only = state.range(0) != 0;
  const std::string path = output_path();
  for (auto _ : state) {
    if (write_only) state.PauseTiming();
    auto editor = Editor::create(Editor::FORMAT::ELF, Editor::ARCH::X86_64);
    zbtest::dwarf::build_large_unit(*editor, kFullSize);
    if (write_only) state.ResumeTiming();
    if (!editor->write(path)) return state.SkipWithError("write failed");
    if (write_only) state.PauseTiming();
    editor.reset();
    if (write_only) state.ResumeTiming();
  }
  state.SetLabel(std::string(write_only ? "write" : "build and write") + ", " +
                 std::to_string(std::filesystem::file_size(path) / 1024) + " KiB");
}
BENCHMARK(DwarfEditorWrite)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The outside reader on the file the editor wrote.
void DwarfdumpVerify(benchmark::State& state) {
  const std::string path = output_path();
  {
    auto editor = Editor::create(Editor::FORMAT::ELF, Editor::ARCH::X86_64);
    zbtest::dwarf::build_large_unit(*editor, kFullSize);
    if (!editor->write(path)) return state.SkipWithError("write failed");
  }
  const std::string command = std::string(LLVM_DWARFDUMP) + " --verify '" + path + "' > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("llvm-dwarfdump --verify reported errors");
  }
  state.SetLabel("llvm-dwarfdump --verify");
}
BENCHMARK(DwarfdumpVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
