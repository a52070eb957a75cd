// The view-backed stream over the host core's views.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "binaryninja/bn_stream.hpp"
#include "binaryninjaapi.h"
#include "raw_view.h"

namespace {

using ZUVO::errc;

using support_formats_test::RawView;

std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

TEST(BNStream, ReadsComeFromTheViewAtTheirAddress) {
  const auto bytes = counting(64);
  RawView raw(bytes);
  binaryninja::BNStream stream(raw.view());
  EXPECT_EQ(stream.size(), 64u);
  EXPECT_EQ(stream.pos(), 0u);
  EXPECT_FALSE(stream.should_swap());

  // Address 0 is mapped: a read at position p with va 0 comes from p.
  uint8_t out[4] = {};
  ASSERT_TRUE(stream.peek_in(out, 0, 4, 0));
  EXPECT_EQ(std::memcmp(out, bytes.data(), 4), 0);
  ASSERT_TRUE(stream.peek_in(out, 10, 4, 0));
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[3], 13);
  EXPECT_EQ(stream.pos(), 0u);  // peek_in never moves

  // A valid va wins over the offset; an invalid one falls back to the offset.
  ASSERT_TRUE(stream.peek_in(out, 10, 2, 20));
  EXPECT_EQ(out[0], 20);
  ASSERT_TRUE(stream.peek_in(out, 10, 2, 1000));
  EXPECT_EQ(out[0], 10);
  // So does one whose range leaves the view, small or large.
  ASSERT_TRUE(stream.peek_in(out, 10, 4, 62));
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[3], 13);
  std::vector<uint8_t> large(32);
  ASSERT_TRUE(stream.peek_in(large.data(), 1, large.size(), 40));
  EXPECT_EQ(large.front(), 1);
  EXPECT_EQ(large.back(), 32);

  stream.setpos(8);
  auto value = stream.read<uint32_t>();
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 0x0b0a0908u);
  EXPECT_EQ(stream.pos(), 12u);
}

TEST(BNStream, RangesLeavingTheViewAreReadErrors) {
  RawView raw(counting(64));
  binaryninja::BNStream stream(raw.view());
  uint8_t out[8];
  std::memset(out, 0xcc, sizeof out);

  // First byte inside, last outside.
  auto r = stream.peek_in(out, 60, 8, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), 1u);
  EXPECT_EQ(out[0], 0xcc);  // untouched

  // So does a large one, and a small one whose address and offset both leave it.
  std::vector<uint8_t> large(32, 0xcc);
  EXPECT_FALSE(stream.peek_in(large.data(), 40, large.size(), 0));
  EXPECT_EQ(large.front(), 0xcc);
  EXPECT_FALSE(stream.peek_in(out, 62, 4, 61));
  EXPECT_EQ(out[0], 0xcc);

  // The last valid address reads; one further does not.
  ASSERT_TRUE(stream.peek_in(out, 63, 1, 0));
  EXPECT_EQ(out[0], 63);
  EXPECT_FALSE(stream.peek_in(out, 64, 1, 0));
  // A range whose end wraps around the address space.
  EXPECT_FALSE(stream.peek_in(out, ~uint64_t{0} - 2, 8, 0));

  // A failed single-value read keeps the position.
  stream.setpos(62);
  auto v = stream.read<uint32_t>();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), 1u);
  EXPECT_EQ(stream.pos(), 62u);
}

TEST(BNStream, HasNoDirectBuffer) {
  RawView raw(counting(16));
  binaryninja::BNStream stream(raw.view());
  for (const auto& [offset, size] : {std::pair<uint64_t, uint64_t>{0, 1}, {0, 0}, {100, 4}}) {
    auto r = stream.read_at(offset, size, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), 4u);
  }
  const ZUVO::BinaryStream& as_const = stream;
  EXPECT_EQ(as_const.p(), nullptr);
  EXPECT_EQ(as_const.start(), nullptr);
  EXPECT_EQ(as_const.end(), nullptr);
  EXPECT_EQ(stream.p(), nullptr);
  EXPECT_EQ(stream.start(), nullptr);
  EXPECT_EQ(stream.end(), nullptr);
}

// The base's readers run over the view: SLEB128 values with their lengths, and the vector reads.
TEST(BNStream, LibraryReadersWorkThroughIt) {
  // 2, -1 (1 byte each), 624485 (3 bytes), -123456 (3 bytes), then an unterminated encoding.
  const std::vector<uint8_t> bytes = {0x02, 0x7f, 0xe5, 0x8e, 0x26, 0xc0, 0xbb, 0x78, 0x80, 0x80};
  RawView raw(bytes);
  binaryninja::BNStream stream(raw.view());
  struct Expect {
    uint64_t value;
    size_t size;
  };
  for (const auto& e : {Expect{2, 1}, Expect{~uint64_t{0}, 1}, Expect{624485, 3},
                        Expect{static_cast<uint64_t>(int64_t{-123456}), 3}}) {
    size_t size = 0;
    auto v = stream.read_sleb128(&size);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, e.value);
    EXPECT_EQ(size, e.size);
  }
  const uint64_t before = stream.pos();
  EXPECT_FALSE(stream.read_sleb128());
  EXPECT_EQ(stream.pos(), before);

  std::vector<uint8_t> out;
  ASSERT_TRUE(stream.peek_data(out, 2, 3));
  EXPECT_EQ(out, (std::vector<uint8_t>{0xe5, 0x8e, 0x26}));
  EXPECT_FALSE(stream.peek_data(out, 8, 3));
  stream.setpos(0);
  ASSERT_TRUE(stream.read_data(out, 2));
  EXPECT_EQ(stream.pos(), 2u);
}

// A range whose two ends are mapped but which crosses an unmapped gap between segments is not
// readable: the host delivers only the bytes up to the gap.
TEST(BNStream, GapsBetweenSegmentsAreReadErrors) {
  auto view = BinaryNinja::Load(std::string(ZB_FIXTURE_DIR) + "/elf/android-aarch64.so", false);
  if (!view) GTEST_SKIP() << "the host cannot load ELF files yet";
  size_t count = 0;
  BNSegmentInfo* segments = BNGetSegments(view->GetObject(), &count);
  uint64_t gap_start = 0, gap_end = 0;
  for (size_t i = 0; i + 1 < count; ++i) {
    const uint64_t end = segments[i].start + segments[i].length;
    if (segments[i + 1].start > end) {
      gap_start = end;
      gap_end = segments[i + 1].start;
      break;
    }
  }
  BNFreeSegmentList(segments);
  if (gap_end == 0) GTEST_SKIP() << "the loaded view has no gap between segments";
  binaryninja::BNStream stream(*view);
  std::vector<uint8_t> out(gap_end - gap_start + 16, 0xcc);
  ASSERT_TRUE(BNIsValidOffset(view->GetObject(), gap_start - 8));
  ASSERT_TRUE(BNIsValidOffset(view->GetObject(), gap_end + 7));
  auto r = stream.peek_in(out.data(), gap_start - 8, out.size(), 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), 1u);
  EXPECT_TRUE(stream.peek_in(out.data(), gap_start - 8, 8, 0));
  view->GetFile()->Close();
}

}  // namespace
