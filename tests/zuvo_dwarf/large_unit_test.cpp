// A large generated unit round-trips through llvm-dwarfdump's verifier, with every function,
// structure, enumeration and variable found again.
#include <gtest/gtest.h>

#include "commands.h"
#include "dwarf_dump.hpp"
#include "large_unit.hpp"
#include "output_dir.hpp"

namespace zbtest::dwarf {
namespace {

using ZUVO::dwarf::Editor;

// grep -c prints the number of matching lines, 0 included, which stoul turns into the count.
size_t count_lines(const std::string& path, const std::string& pattern) {
  const std::string out = run_command(std::string(LLVM_DWARFDUMP) + " --debug-info " + quoted(path) + " | grep -c -E " +
                                      quoted(pattern));
  return std::stoul(out);
}

TEST(LargeUnit, RoundTripsThroughTheVerifier) {
  auto editor = Editor::create(Editor::FORMAT::ELF, Editor::ARCH::X86_64);
  // 5000 types, 2000 functions and 5000 variables.
  const LargeUnitCounts counts = build_large_unit(*editor, {5000, 2000, 5000});
  const std::string path = (fresh_output_dir() / "large.debug").string();
  ASSERT_TRUE(editor->write(path));

  const std::string report = verify(path);
  // Only the first 4000 characters of the report are printed, so a failing run's output stays
  // readable.
  EXPECT_NE(report.find("No errors."), std::string::npos) << report.substr(0, 4000);
  // Exactly three spaces after the colon match only direct children of the unit. Deeper entries,
  // like variables inside functions, are indented further and are not counted.
  EXPECT_EQ(count_lines(path, ":   DW_TAG_subprogram$"), counts.subprograms);
  EXPECT_EQ(count_lines(path, ":   DW_TAG_(structure|union)_type$"), counts.structures);
  EXPECT_EQ(count_lines(path, ":   DW_TAG_enumeration_type$"), counts.enumerations);
  EXPECT_EQ(count_lines(path, ":   DW_TAG_variable$"), counts.global_variables);
}

}  // namespace
}  // namespace zbtest::dwarf
