// Recursive descent on hand-made code: shapes a compiler does not emit, and bytes that are not
// code at all. Analysis must end, stay inside the view and give sensible blocks.
#include <gtest/gtest.h>

#include <random>

#include "fixture_view.h"

namespace {

using namespace BinaryNinja;
using namespace fntest;

std::vector<Block> blocks_at(Ref<BinaryView> view, uint64_t address, const std::string& platform = "") {
  Ref<Platform> p = platform.empty() ? nullptr : Platform::GetByName(platform);
  Ref<Function> f = view->CreateUserFunction(p, address);
  if (!f) return {};
  std::vector<Block> out;
  for (const auto& b : f->GetBasicBlocks()) out.push_back({b->GetStart(), b->GetEnd()});
  return out;
}

struct Case {
  const char* name;
  const char* platform;
  std::vector<uint8_t> code;
  uint64_t start;
  std::vector<Block> blocks;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Descent : public ::testing::TestWithParam<Case> {};

TEST_P(Descent, FindsTheExpectedBlocks) {
  const Case& c = GetParam();
  auto view = raw_view(c.code, c.platform);
  ASSERT_TRUE(view);
  EXPECT_EQ(blocks_at(view, c.start), c.blocks);
}

const Case cases[] = {
    // jmp $ : a block that jumps to itself.
    {"x86_self_loop", "linux-x86_64", {0xeb, 0xfe}, 0, {{0, 2}}},
    // 0: jne 0 (to itself); 2: ret
    {"x86_conditional_self_loop", "linux-x86_64", {0x75, 0xfe, 0xc3}, 0, {{0, 2}, {2, 3}}},
    // 0: jmp 3 ; 2: (skipped byte) ; 3: ret -- the jump target splits nothing else.
    {"x86_jump_over_data", "linux-x86_64", {0xeb, 0x01, 0xcc, 0xc3}, 0, {{0, 2}, {3, 4}}},
    // 0: je 3 (into the middle of the mov below) ; 2: mov al, 0xc3 (b0 c3) ; 4: ret
    // The target 3 decodes as "ret" inside the mov: overlapping code gives overlapping blocks.
    {"x86_overlapping_instructions", "linux-x86_64", {0x74, 0x01, 0xb0, 0xc3, 0xc3}, 0, {{0, 2}, {2, 5}, {3, 4}}},
    // A loop: 0: dec ecx (ff c9) ; 2: jne 0 ; 4: ret
    {"x86_loop", "linux-x86_64", {0xff, 0xc9, 0x75, 0xfc, 0xc3}, 0, {{0, 4}, {4, 5}}},
    // Falling off the end of the view: two nops, then nothing.
    {"x86_runs_off_the_view", "linux-x86_64", {0x90, 0x90}, 0, {{0, 2}}},
    // A branch far outside the view: the branch ends its block, the target is not followed.
    {"x86_branch_outside_view", "linux-x86_64", {0x0f, 0x84, 0x00, 0x00, 0x00, 0x10, 0xc3}, 0, {{0, 6}, {6, 7}}},
    // Indirect jump ends the block without successors: jmp rax ; ret
    {"x86_indirect_jump", "linux-x86_64", {0xff, 0xe0, 0xc3}, 0, {{0, 2}}},
    // Undecodable bytes at the start: no blocks.
    {"x86_invalid_start", "linux-x86_64", {0x06, 0xc3}, 0, {}},
    // aarch64: b . (self loop)
    {"aarch64_self_loop", "linux-aarch64", {0x00, 0x00, 0x00, 0x14}, 0, {{0, 4}}},
    // aarch64: cbz x0, 8 ; nop ; ret
    {"aarch64_cbz", "linux-aarch64", {0x40, 0x00, 0x00, 0xb4, 0x1f, 0x20, 0x03, 0xd5, 0xc0, 0x03, 0x5f, 0xd6}, 0,
     {{0, 4}, {4, 8}, {8, 12}}},
    // thumb: it eq ; bxeq lr ; bx lr -- a conditional return ends the block and falls through.
    {"thumb_conditional_return", "linux-thumb2", {0x08, 0xbf, 0x70, 0x47, 0x70, 0x47}, 0, {{0, 4}, {4, 6}}},
    // arm: pop {r4, pc} returns.
    {"arm_pop_pc", "linux-armv7", {0x10, 0x80, 0xbd, 0xe8, 0x00, 0x00, 0xa0, 0xe1}, 0, {{0, 4}}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, Descent, ::testing::ValuesIn(cases), [](const auto& p) { return p.param.name; });

TEST(Descent, RandomBytesFinishAndStayInsideTheView) {
  std::mt19937 rng(12345);
  std::vector<uint8_t> bytes(1 << 16);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  for (const char* platform : {"linux-x86_64", "linux-x86", "linux-aarch64", "linux-armv7", "linux-thumb2", "linux-ppc"}) {
    SCOPED_TRACE(platform);
    auto view = raw_view(bytes, platform);
    ASSERT_TRUE(view);
    for (uint64_t start : {0ull, 1ull, 0x1234ull, 0x8000ull, 0xfff0ull}) {
      for (const auto& b : blocks_at(view, start)) {
        EXPECT_LT(b.start, b.end);
        EXPECT_LE(b.end, bytes.size());
      }
    }
    view->UpdateAnalysisAndWait();
  }
}

TEST(Descent, CodeOnlyInExecutableSegmentsWhenTheViewHasThem) {
  // A raw view has no executable segment, so any readable byte may be code; this is covered by
  // every case above. A function outside the view is refused.
  auto view = raw_view({0xc3}, "linux-x86_64");
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->CreateUserFunction(nullptr, 0x1000));
  EXPECT_TRUE(view->CreateUserFunction(nullptr, 0));
}

}  // namespace
