// Written bytes: writes that overlap, touch and bridge earlier ones read back exactly as a plain
// byte array written the same way.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "view_fixture.h"

namespace {

TEST(WrittenBytes, OverlappingTouchingAndBridgingWritesReadBackAsWritten) {
  constexpr size_t kSize = 0x400;
  test_views::OpenView view = test_views::make_raw_view(kSize);
  ASSERT_TRUE(view);
  std::vector<uint8_t> expected(kSize, 0);
  auto write = [&](uint64_t at, std::vector<uint8_t> bytes) {
    ASSERT_EQ(view->Write(at, bytes.data(), bytes.size()), bytes.size());
    std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<long>(at));
  };
  write(0x10, {1, 2, 3, 4});      // alone
  write(0x14, {5, 6});            // touching its end
  write(0x0e, {7, 8, 9});         // overlapping its start
  write(0x30, {10, 11});          // a second run
  write(0x18, std::vector<uint8_t>(0x1a, 12));  // bridging both
  write(0x40, {13});
  write(0x3f, {14, 15, 16});      // covering a run and going past it
  std::mt19937 random(7);
  for (int i = 0; i < 500; ++i) {
    const uint64_t at = random() % (kSize - 16);
    std::vector<uint8_t> bytes(1 + random() % 16);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    write(at, bytes);
  }
  EXPECT_EQ(view->ReadBuffer(0, kSize), expected);
  for (uint64_t at : {0u, 0x0fu, 0x3eu, 0x200u}) {
    EXPECT_EQ(view->ReadBuffer(at, 9), std::vector<uint8_t>(expected.begin() + at, expected.begin() + at + 9));
  }
  // Past the end nothing is written.
  const uint8_t tail[4] = {1, 2, 3, 4};
  EXPECT_EQ(view->Write(kSize - 2, tail, sizeof tail), 2u);
}

}  // namespace
