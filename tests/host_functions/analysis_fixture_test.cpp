// Functions found in clang-built code agree with llvm-objdump's disassembly of the same file:
// instruction lengths, basic block boundaries and address ranges.
#include <gtest/gtest.h>

#include "fixture_view.h"

namespace {

using namespace BinaryNinja;
using namespace fntest;

class FixtureAnalysis : public ::testing::TestWithParam<FixtureTarget> {};

std::vector<Block> blocks_of(BNFunction* f) {
  size_t count = 0;
  BNBasicBlock** list = BNGetFunctionBasicBlockList(f, &count);
  std::vector<Block> out;
  for (size_t i = 0; i < count; ++i) out.push_back({BNGetBasicBlockStart(list[i]), BNGetBasicBlockEnd(list[i])});
  BNFreeBasicBlockList(list, count);
  return out;
}

// Blocks merged where one ends where the next begins.
std::vector<Block> merged(std::vector<Block> blocks) {
  std::sort(blocks.begin(), blocks.end());
  std::vector<Block> out;
  for (const auto& b : blocks) {
    if (!out.empty() && b.start <= out.back().end)
      out.back().end = std::max(out.back().end, b.end);
    else
      out.push_back(b);
  }
  return out;
}

TEST_P(FixtureAnalysis, InstructionLengthsMatchObjdump) {
  auto fx = open_fixture(GetParam());
  ASSERT_TRUE(fx.view && fx.platform);
  BNArchitecture* arch = BNGetPlatformArchitecture(fx.platform->GetObject());
  size_t checked = 0;
  for (const auto& f : fx.functions)
    for (const auto& i : f.insns) {
      EXPECT_EQ(BNGetInstructionLength(fx.view->GetObject(), arch, i.address), i.length)
          << f.name << " at 0x" << std::hex << i.address << " (" << i.mnemonic << ")";
      ++checked;
    }
  EXPECT_GT(checked, 0u);
}

TEST_P(FixtureAnalysis, BlocksAndRangesMatchObjdump) {
  auto fx = open_fixture(GetParam());
  ASSERT_TRUE(fx.view && fx.platform);
  std::set<uint64_t> starts;
  for (const auto& f : fx.functions) starts.insert(f.start);
  // Every function first, so that jumps to another function are known to be tail calls.
  for (const auto& f : fx.functions) {
    BNFunction* created = BNCreateUserFunction(fx.view->GetObject(), fx.platform->GetObject(), f.start);
    ASSERT_NE(created, nullptr) << f.name;
    BNFreeFunction(created);
  }
  fx.view->UpdateAnalysisAndWait();
  for (const auto& f : fx.functions) {
    SCOPED_TRACE(f.name);
    BNFunction* func = BNGetAnalysisFunction(fx.view->GetObject(), fx.platform->GetObject(), f.start);
    ASSERT_NE(func, nullptr);
    const auto expected = expected_blocks(f, GetParam().isa, starts);
    EXPECT_EQ(blocks_of(func), expected);

    size_t count = 0;
    BNAddressRange* ranges = BNGetFunctionAddressRanges(func, &count);
    std::vector<Block> got;
    for (size_t i = 0; i < count; ++i) got.push_back({ranges[i].start, ranges[i].end});
    BNFreeAddressRanges(ranges);
    EXPECT_EQ(got, merged(expected));
    BNFreeFunction(func);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FixtureAnalysis, ::testing::ValuesIn(fixture_targets()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
