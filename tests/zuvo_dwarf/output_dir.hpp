#pragma once
// A fresh folder per test under the build tree, for the files the editor writes.
#include <filesystem>
#include <string>

namespace zbtest::dwarf {

// An empty folder named after the running test.
std::filesystem::path fresh_output_dir();

}  // namespace zbtest::dwarf
