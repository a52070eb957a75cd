#include <gtest/gtest.h>

#include <vector>

#include "binaryninjaapi.h"
#include "view_fixture.h"

using namespace BinaryNinja;

namespace {

TEST(Comments, SetGetListAndClear) {
  auto view = test_views::make_raw_view();
  EXPECT_EQ(view->GetCommentForAddress(0x10), "");
  view->SetCommentForAddress(0x30, "third");
  view->SetCommentForAddress(0x10, "first");
  view->SetCommentForAddress(0x20, "second");
  view->SetCommentForAddress(0x20, "second, edited");
  EXPECT_EQ(view->GetCommentForAddress(0x20), "second, edited");
  EXPECT_EQ(view->GetCommentedAddresses(), (std::vector<uint64_t>{0x10, 0x20, 0x30}));

  view->SetCommentForAddress(0x10, "");
  EXPECT_EQ(view->GetCommentForAddress(0x10), "");
  EXPECT_EQ(view->GetCommentedAddresses(), (std::vector<uint64_t>{0x20, 0x30}));
}

TEST(Relocations, FoundOnlyAtTheSlotStart) {
  auto view = test_views::make_raw_view();
  EXPECT_TRUE(view->GetRelocationsAt(0x100).empty());
  BNRelocationInfo info{};
  info.address = 0x100;
  info.size = 8;
  info.type = 8;
  info.symbolName = const_cast<char*>("memcpy");
  info.target = 0x4000;
  info.addend = -4;
  BNDefineRelocation(view->GetObject(), &info);

  auto at = view->GetRelocationsAt(0x100);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(at[0].address, 0x100u);
  EXPECT_EQ(at[0].size, 8u);
  EXPECT_EQ(at[0].type, 8u);
  EXPECT_EQ(at[0].symbolName, "memcpy");
  EXPECT_EQ(at[0].target, 0x4000u);
  EXPECT_EQ(at[0].addend, -4);
  EXPECT_TRUE(view->GetRelocationsAt(0x104).empty());
  EXPECT_TRUE(view->GetRelocationsAt(0xf8).empty());
}

TEST(Relocations, DefinedThroughTheApiKeepEveryField) {
  auto view = test_views::make_raw_view();
  view->DefineRelocation({0x200, 4, 2, "exported_table", 0x3010, 0xc});
  view->DefineRelocation({0x200, 4, 23, "", 0x1424, 0});
  auto at = view->GetRelocationsAt(0x200);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0].size, 4u);
  EXPECT_EQ(at[0].type, 2u);
  EXPECT_EQ(at[0].symbolName, "exported_table");
  EXPECT_EQ(at[0].target, 0x3010u);
  EXPECT_EQ(at[0].addend, 0xc);
  EXPECT_EQ(at[1].type, 23u);
  EXPECT_EQ(at[1].symbolName, "");
  EXPECT_EQ(view->ReadBuffer(0x200, 4), std::vector<uint8_t>(4, 0)) << "recording writes no byte";
}

}  // namespace
