// Where the pass puts things: values of the parsed file are RVAs when not above its image base and
// file addresses otherwise, moved into a view whose base may differ; what a view already holds
// stays.
#include <gtest/gtest.h>

#include "analysis/analyzer.h"
#include "analysis/pe/address.h"
#include "enhance_run.h"
#include "files.h"
#include "memory_view.h"
#include "unwind_oracle.h"

using namespace BinaryNinja;
using analysis_plugin::pe::pe_view_address;

namespace {

TEST(PeAddressRule, RvaOrFileAddressMovedIntoTheView) {
  struct Case {
    uint64_t value, file_base, view_base, expected;
  };
  const uint64_t B = 0x180000000, V = 0x10000;
  for (const Case& c : {
           Case{0x1000, B, V, V + 0x1000},          // an RVA
           Case{0, B, V, V},                        // RVA 0: the image base of the view
           Case{B, B, V, B + V},                    // equal to the file's base: still an RVA
           Case{B + 1, B, V, V + 1},                // just above: an address of the file
           Case{B + 0x4000, B, B, B + 0x4000},      // same bases: unchanged
           Case{0x1000, B, B, B + 0x1000},
           Case{0x2000, 0, 0x400000, 0x402000},     // a file based at 0: every value is an RVA
           Case{0x1000, 0x400000, 0, 0x1000},       // a view based at 0
       }) {
    EXPECT_EQ(pe_view_address(c.value, c.file_base, c.view_base), c.expected)
        << std::hex << c.value << " " << c.file_base << " " << c.view_base;
  }
}

// The ARM64 library's runtime functions in a raw view based at 0: every place the pass uses is
// the RVA of what llvm-readobj lists.
TEST(PeAddressRule, ViewBasedElsewhereReceivesRvas) {
  const std::string file = zbtest::fixture_path("pe", "library_aarch64.dll");
  const auto oracle = analysis_pe_runtime_test::readobj_runtime_functions(file, 8);
  const uint64_t B = 0x180000000;
  analysis_test::MemoryView mem(std::vector<uint8_t>(0x10000), {.platform = "windows-aarch64", .filename = file, .original = file});
  ASSERT_EQ(mem->GetImageBase(), 0u);
  std::unique_ptr<analysis_plugin::Analyzer> analyzer = analysis_plugin::Analyzer::from_bv(mem.view());
  ASSERT_TRUE(analyzer);
  analyzer->run();
  for (const auto& rf : oracle) {
    EXPECT_TRUE(mem->GetAnalysisFunction(Platform::GetByName("windows-aarch64"), rf.function - B))
        << std::hex << rf.function;
    Ref<Symbol> pdata = analysis_test::internal_symbol(mem.view(), rf.pdata - B);
    ASSERT_TRUE(pdata) << std::hex << rf.pdata;
    EXPECT_EQ(pdata->GetShortName(), "__arm64_runtime_function_entry");
    if (rf.xdata) {
      EXPECT_TRUE(analysis_test::internal_symbol(mem.view(), rf.xdata->address - B));
    }
  }
  for (const auto& [address, var] : mem->GetDataVariables()) EXPECT_LT(address, 0x10000u);
}

TEST(RuntimeFunctionsInView, ExistingVariableIsKept) {
  const std::string file = zbtest::fixture_path("pe", "library_aarch64.dll");
  const auto oracle = analysis_pe_runtime_test::readobj_runtime_functions(file, 8);
  ASSERT_GE(oracle.size(), 2u);
  analysis_test::OpenView view = analysis_test::open_database(file);
  ASSERT_TRUE(view);
  const uint64_t taken = oracle[0].pdata;
  view->DefineUserDataVariable(taken, Type::IntegerType(2, false));
  std::unique_ptr<analysis_plugin::Analyzer> analyzer = analysis_plugin::Analyzer::from_bv(*view);
  ASSERT_TRUE(analyzer);
  analyzer->run();
  DataVariable var;
  ASSERT_TRUE(view->GetDataVariableAtAddress(taken, var));
  EXPECT_EQ(var.type.GetValue()->GetWidth(), 2u);
  EXPECT_FALSE(var.autoDiscovered);
  EXPECT_FALSE(analysis_test::internal_symbol(*view, taken));
  EXPECT_TRUE(analysis_test::internal_symbol(*view, oracle[1].pdata));
}

}  // namespace
