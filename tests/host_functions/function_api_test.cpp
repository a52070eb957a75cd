// Function objects: identity, lists, removal, symbols, comments and tags.
#include <gtest/gtest.h>

#include "fixture_view.h"

namespace {

using namespace BinaryNinja;
using namespace fntest;

// ret; nop x3; ret; nop x3; ret
const std::vector<uint8_t> three_returns = {0xc3, 0x90, 0x90, 0x90, 0xc3, 0x90, 0x90, 0x90, 0xc3};

TEST(FunctionIdentity, SameAddressAndPlatformGiveTheSameFunction) {
  auto view = raw_view(three_returns, "linux-x86_64");
  ASSERT_TRUE(view);
  Ref<Function> a = view->CreateUserFunction(nullptr, 4);
  Ref<Function> b = view->CreateUserFunction(Platform::GetByName("linux-x86_64"), 4);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetObject(), b->GetObject());
  EXPECT_EQ(view->GetAnalysisFunctionList().size(), 1u);
  EXPECT_EQ(a->GetStart(), 4u);
  EXPECT_EQ(a->GetPlatform()->GetName(), "linux-x86_64");
  EXPECT_EQ(a->GetArchitecture()->GetName(), "x86_64");
  EXPECT_EQ(a->GetView()->GetObject(), view->GetObject());
  EXPECT_FALSE(a->WasAutomaticallyDiscovered());
}

TEST(FunctionIdentity, PlatformsAtOneAddressAreDistinctAndListIsByStart) {
  auto view = raw_view(three_returns, "linux-x86_64");
  ASSERT_TRUE(view);
  view->CreateUserFunction(nullptr, 8);
  view->CreateUserFunction(nullptr, 0);
  Ref<Function> x86 = view->CreateUserFunction(Platform::GetByName("linux-x86"), 4);
  Ref<Function> x64 = view->CreateUserFunction(nullptr, 4);
  ASSERT_TRUE(x86 && x64);
  EXPECT_NE(x86->GetObject(), x64->GetObject());
  std::vector<uint64_t> starts;
  for (const auto& f : view->GetAnalysisFunctionList()) starts.push_back(f->GetStart());
  EXPECT_EQ(starts, (std::vector<uint64_t>{0, 4, 4, 8}));
  EXPECT_EQ(view->GetAnalysisFunction(Platform::GetByName("linux-x86"), 4)->GetObject(), x86->GetObject());
  EXPECT_FALSE(view->GetAnalysisFunction(Platform::GetByName("linux-x86"), 8));
}

TEST(FunctionIdentity, NoFunctionWithoutPlatformOrOutsideTheView) {
  auto view = raw_view(three_returns, "none");
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->CreateUserFunction(nullptr, 0));  // no default platform
  EXPECT_FALSE(view->CreateUserFunction(Platform::GetByName("linux-x86_64"), 100));
  EXPECT_FALSE(view->CreateUserFunction(Platform::GetByName("linux-x86_64"), ~0ull));
  EXPECT_EQ(BNCreateUserFunction(nullptr, nullptr, 0), nullptr);
  EXPECT_TRUE(view->GetAnalysisFunctionList().empty());
}

TEST(FunctionIdentity, OddArmAddressIsThumbCode) {
  auto view = raw_view({0x70, 0x47, 0x70, 0x47}, "linux-armv7");
  ASSERT_TRUE(view);
  Ref<Function> f = view->CreateUserFunction(nullptr, 3);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetStart(), 2u);
  EXPECT_EQ(f->GetPlatform()->GetName(), "linux-thumb2");
  ASSERT_EQ(f->GetBasicBlocks().size(), 1u);
  EXPECT_EQ(f->GetBasicBlocks()[0]->GetEnd(), 4u);
}

TEST(FunctionIdentity, RemovedFunctionAndDeadViewLeaveUsableHandles) {
  Ref<Function> kept;
  {
    auto view = raw_view(three_returns, "linux-x86_64");
    ASSERT_TRUE(view);
    Ref<Function> f = view->CreateUserFunction(nullptr, 0);
    kept = view->CreateUserFunction(nullptr, 4);
    BNRemoveUserFunction(view->GetObject(), f->GetObject());
    EXPECT_EQ(view->GetAnalysisFunctionList().size(), 1u);
    EXPECT_FALSE(f->GetView());
    EXPECT_EQ(f->GetStart(), 0u);
    view->GetFile()->Close();
  }
  EXPECT_FALSE(kept->GetView());
  EXPECT_EQ(kept->GetStart(), 4u);
  kept->GetBasicBlocks();
  kept->SetComment("still here");
  EXPECT_EQ(kept->GetComment(), "still here");
}

TEST(FunctionSymbol, DefaultNameOrTheViewsFunctionSymbol) {
  auto view = raw_view(std::vector<uint8_t>(0x2000, 0xc3), "linux-x86_64");
  ASSERT_TRUE(view);
  Ref<Function> unnamed = view->CreateUserFunction(nullptr, 0x1abc);
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->GetSymbol()->GetShortName(), "sub_1abc");
  EXPECT_EQ(unnamed->GetSymbol()->GetAddress(), 0x1abcu);

  // A data symbol does not name a function; a function symbol does.
  view->DefineAutoSymbol(new Symbol(DataSymbol, "not_this", 0x10));
  view->DefineAutoSymbol(new Symbol(FunctionSymbol, "named", 0x20, GlobalBinding));
  Ref<Function> data = view->CreateUserFunction(nullptr, 0x10);
  Ref<Function> named = view->CreateUserFunction(nullptr, 0x20);
  EXPECT_EQ(data->GetSymbol()->GetShortName(), "sub_10");
  EXPECT_EQ(named->GetSymbol()->GetShortName(), "named");
  EXPECT_EQ(BNGetSymbolBinding(named->GetSymbol()->GetObject()), GlobalBinding);
}

TEST(FunctionComments, FunctionAndAddressComments) {
  auto view = raw_view(three_returns, "linux-x86_64");
  Ref<Function> f = view->CreateUserFunction(nullptr, 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetComment(), "");
  f->SetComment("whole function");
  f->SetCommentForAddress(8, "third");
  f->SetCommentForAddress(0, "first");
  f->SetCommentForAddress(4, "second");
  EXPECT_EQ(f->GetComment(), "whole function");
  EXPECT_EQ(f->GetCommentForAddress(4), "second");
  EXPECT_EQ(f->GetCommentForAddress(5), "");
  EXPECT_EQ(f->GetCommentedAddresses(), (std::vector<uint64_t>{0, 4, 8}));
  f->SetCommentForAddress(4, "");
  EXPECT_EQ(f->GetCommentedAddresses(), (std::vector<uint64_t>{0, 8}));
}

TEST(FunctionTags, ReferencesOfATypeCoverTheFunctionAndItsAddresses) {
  auto view = raw_view(three_returns, "linux-x86_64");
  Ref<Function> f = view->CreateUserFunction(nullptr, 0);
  ASSERT_TRUE(f);
  Ref<TagType> wanted = new TagType(view.GetPtr());
  wanted->SetName("wanted");
  view->AddTagType(wanted);
  Ref<TagType> other = new TagType(view.GetPtr());
  other->SetName("other");
  view->AddTagType(other);

  EXPECT_TRUE(f->GetTagReferencesOfType(wanted).empty());
  Ref<Tag> on_function = new Tag(wanted, "f");
  f->AddUserFunctionTag(on_function);
  f->AddUserFunctionTag(on_function);  // twice is once
  f->AddAutoAddressTag(f->GetArchitecture(), 4, new Tag(wanted, "at 4"));
  f->AddUserFunctionTag(new Tag(other, "x"));

  auto refs = f->GetTagReferencesOfType(wanted);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].refType, FunctionTagReference);
  EXPECT_FALSE(refs[0].autoDefined);
  EXPECT_EQ(refs[0].tag->GetData(), "f");
  EXPECT_EQ(refs[1].refType, AddressTagReference);
  EXPECT_TRUE(refs[1].autoDefined);
  EXPECT_EQ(refs[1].addr, 4u);
  EXPECT_EQ(f->GetTagReferencesOfType(other).size(), 1u);
  EXPECT_TRUE(f->GetTagReferencesOfType(nullptr).empty());
  EXPECT_EQ(f->GetAllTagReferences().size(), 3u);

  f->RemoveUserFunctionTag(on_function);
  EXPECT_EQ(f->GetTagReferencesOfType(wanted).size(), 1u);
}

TEST(InstructionLength, ZeroWhereNothingDecodes) {
  auto view = raw_view({0x48, 0x89, 0xe5, 0x06}, "linux-x86_64");
  BNArchitecture* arch = BNGetArchitectureByName("x86_64");
  EXPECT_EQ(BNGetInstructionLength(view->GetObject(), arch, 0), 3u);
  EXPECT_EQ(BNGetInstructionLength(view->GetObject(), arch, 3), 0u);    // invalid in 64-bit mode
  EXPECT_EQ(BNGetInstructionLength(view->GetObject(), arch, 100), 0u);  // outside the view
  EXPECT_EQ(BNGetInstructionLength(view->GetObject(), nullptr, 0), 0u);
  EXPECT_EQ(BNGetInstructionLength(view->GetObject(), BNGetArchitectureByName("x86"), 0), 1u);  // dec eax
}

}  // namespace
