/*
 * Gives each running test an empty folder under the build tree, named after its suite and test,
 * for the files it writes.
 */
#include "output_dir.hpp"

#include <gtest/gtest.h>

namespace zbtest::dwarf {

std::filesystem::path fresh_output_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterized names contain slashes, such as "Paths/FailingWriteTest" and
  // "ReportsFailureAndLeavesNothingBehind/empty_path".
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
  const std::filesystem::path dir = std::filesystem::path(ZB_BINARY_DIR) / "zuvo_dwarf_out" / name;
  // Deletes what a previous run left, so the folder starts empty.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace zbtest::dwarf
