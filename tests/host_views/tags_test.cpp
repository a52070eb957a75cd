#include <gtest/gtest.h>

#include <set>
#include <string>

#include "binaryninjaapi.h"
#include "view_fixture.h"

using namespace BinaryNinja;

namespace {

TEST(TagTypes, LookupByNameFindsTheRegisteredObjectOrNothing) {
  auto view = test_views::make_raw_view();
  const std::string name = "ZUVO - Android JNI Function";
  EXPECT_FALSE(view->GetTagType(name));

  BNTagType* created = BNCreateTagType(view->GetObject());
  BNTagTypeSetName(created, name.c_str());
  BNTagTypeSetVisible(created, true);
  BNAddTagType(view->GetObject(), created);

  Ref<TagType> found = view->GetTagType(name);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetObject(), created);
  EXPECT_EQ(found->GetName(), name);
  EXPECT_TRUE(found->GetVisible());
  EXPECT_EQ(found->GetIcon(), "");
  EXPECT_FALSE(view->GetTagType("ZUVO - Android JNI function"));  // exact name only

  // Registering the same type again keeps one entry.
  BNAddTagType(view->GetObject(), created);
  EXPECT_EQ(view->GetTagTypes().size(), 1u);
  BNFreeTagType(created);
  EXPECT_TRUE(view->GetTagType(name));  // the view holds its own reference
}

TEST(TagTypes, EachHasItsOwnIdAndKeepsItsSettings) {
  auto view = test_views::make_raw_view();
  Ref<TagType> a = new TagType(view, "Important", "!", false);
  Ref<TagType> b = new TagType(view, "Bugs", "B");
  EXPECT_NE(a->GetId(), b->GetId());
  EXPECT_EQ(a->GetId().size(), 36u);
  EXPECT_FALSE(a->GetVisible());
  EXPECT_EQ(a->GetIcon(), "!");
  view->AddTagType(a);
  view->AddTagType(b);
  auto types = view->GetTagTypes();
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0]->GetName(), "Important");
  EXPECT_EQ(types[1]->GetName(), "Bugs");

  // A renamed type is found under its new name.
  b->SetName("Crashes");
  EXPECT_FALSE(view->GetTagType("Bugs"));
  EXPECT_TRUE(view->GetTagType("Crashes"));
  // Tag types are per view.
  auto other = test_views::make_raw_view();
  EXPECT_FALSE(other->GetTagType("Crashes"));
}

TEST(DataTags, AttachAtAddressesOnceAndRemove) {
  auto view = test_views::make_raw_view();
  Ref<TagType> type = new TagType(view, "Notes", "N");
  view->AddTagType(type);
  Ref<Tag> first = new Tag(type, "first");
  Ref<Tag> second = new Tag(type, "second");
  EXPECT_EQ(first->GetType()->GetObject(), type->GetObject());
  EXPECT_NE(first->GetId(), second->GetId());

  view->AddUserDataTag(0x10, first);
  view->AddUserDataTag(0x10, first);
  view->AddAutoDataTag(0x10, second);
  view->AddAutoDataTag(0x20, second);
  auto at10 = view->GetDataTags(0x10);
  ASSERT_EQ(at10.size(), 2u);
  EXPECT_EQ(at10[0]->GetData(), "first");
  EXPECT_EQ(at10[1]->GetData(), "second");
  EXPECT_TRUE(view->GetDataTags(0x11).empty());

  auto refs = view->GetDataTagReferences();
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0].addr, 0x10u);
  EXPECT_FALSE(refs[0].autoDefined);
  EXPECT_TRUE(refs[1].autoDefined);
  EXPECT_EQ(refs[2].addr, 0x20u);
  EXPECT_EQ(refs[2].refType, DataTagReference);

  view->RemoveUserDataTag(0x10, first);
  at10 = view->GetDataTags(0x10);
  ASSERT_EQ(at10.size(), 1u);
  EXPECT_EQ(at10[0]->GetData(), "second");
}

TEST(DataTags, NullHandlesAreHarmless) {
  EXPECT_EQ(BNCreateTag(nullptr, "x"), nullptr);
  BNAddTagType(nullptr, nullptr);
  auto view = test_views::make_raw_view();
  BNAddUserDataTag(view->GetObject(), 0, nullptr);
  EXPECT_EQ(BNGetTagType(view->GetObject(), nullptr), nullptr);
  EXPECT_TRUE(view->GetDataTags(0).empty());
}

}  // namespace
