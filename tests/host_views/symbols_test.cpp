#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "binaryninjaapi.h"
#include "view_fixture.h"

using namespace BinaryNinja;

namespace {

std::vector<std::string> raw_names(const std::vector<Ref<Symbol>>& symbols) {
  std::vector<std::string> out;
  for (const auto& s : symbols) out.push_back(s->GetRawName());
  return out;
}

TEST(Symbol, KeepsWhatItWasCreatedWith) {
  Ref<Symbol> sym = new Symbol(ImportedFunctionSymbol, "short", "full", "raw", 0x1234, WeakBinding,
                               NameSpace("libc.so.6"), 7);
  EXPECT_EQ(sym->GetType(), ImportedFunctionSymbol);
  EXPECT_EQ(sym->GetBinding(), WeakBinding);
  EXPECT_EQ(sym->GetShortName(), "short");
  EXPECT_EQ(sym->GetFullName(), "full");
  EXPECT_EQ(sym->GetRawName(), "raw");
  EXPECT_EQ(sym->GetAddress(), 0x1234u);
  EXPECT_EQ(sym->GetOrdinal(), 7u);
  EXPECT_EQ(sym->GetNameSpace(), NameSpace("libc.so.6"));
  EXPECT_FALSE(sym->IsAutoDefined());
}

TEST(Symbol, EveryTypeAndBindingRoundTripsThroughTheCore) {
  for (int type = FunctionSymbol; type <= LocalLabelSymbol; ++type)
    for (int binding = NoBinding; binding <= WeakBinding; ++binding) {
      Ref<Symbol> sym = new Symbol(static_cast<BNSymbolType>(type), "n", 1,
                                   static_cast<BNSymbolBinding>(binding));
      EXPECT_EQ(BNGetSymbolType(sym->GetObject()), type);
      EXPECT_EQ(BNGetSymbolBinding(sym->GetObject()), binding);
    }
}

TEST(Symbol, OneNameServesAsShortFullAndRaw) {
  Ref<Symbol> sym = new Symbol(DataSymbol, "g_table", 0x40);
  EXPECT_EQ(sym->GetShortName(), "g_table");
  EXPECT_EQ(sym->GetFullName(), "g_table");
  EXPECT_EQ(sym->GetRawName(), "g_table");
}

TEST(Symbol, MissingCoreNamesFallBackInOrder) {
  BNSymbol* sym = BNCreateSymbol(FunctionSymbol, "s", nullptr, nullptr, 0, NoBinding, nullptr, 0);
  char* full = BNGetSymbolFullName(sym);
  char* raw = BNGetSymbolRawName(sym);
  EXPECT_STREQ(full, "s");
  EXPECT_STREQ(raw, "s");
  BNFreeString(full);
  BNFreeString(raw);
  BNFreeSymbol(sym);
}

TEST(Symbol, WithoutNameSpaceLivesInTheDefaultOne) {
  Ref<Symbol> sym = new Symbol(DataSymbol, "x", 0);
  NameSpace ns = sym->GetNameSpace();
  ASSERT_EQ(ns.size(), 1u);
  EXPECT_EQ(ns[0], "BNINTERNALNAMESPACE");
  EXPECT_EQ(ns.GetJoinString(), ":");
}

TEST(ViewSymbols, DataSymbolInInternalNameSpaceIsFoundWithDefaultNameSpace) {
  auto view = test_views::make_raw_view();
  view->DefineAutoSymbol(new Symbol(DataSymbol, "blob", 0x10, NoBinding, NameSpace("BNINTERNALNAMESPACE")));
  Ref<Symbol> found = view->GetSymbolByAddress(0x10, NameSpace());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetRawName(), "blob");
  EXPECT_TRUE(found->IsAutoDefined());
  EXPECT_TRUE(view->GetSymbolByRawName("blob", NameSpace()));
  // The C lookup with no name space at all searches the same one.
  BNSymbol* c = BNGetSymbolByAddress(view->GetObject(), 0x10, nullptr);
  EXPECT_NE(c, nullptr);
  BNFreeSymbol(c);
}

TEST(ViewSymbols, OtherNameSpacesAreSeparate) {
  auto view = test_views::make_raw_view();
  view->DefineAutoSymbol(new Symbol(ExternalSymbol, "puts", 0x20, GlobalBinding, NameSpace("libc.so.6")));
  EXPECT_FALSE(view->GetSymbolByAddress(0x20, NameSpace()));
  EXPECT_FALSE(view->GetSymbolByRawName("puts", NameSpace()));
  Ref<Symbol> found = view->GetSymbolByAddress(0x20, NameSpace("libc.so.6"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetType(), ExternalSymbol);
  EXPECT_EQ(view->GetSymbols().size(), 1u);  // listed with every name space
}

TEST(ViewSymbols, NoSymbolGivesNull) {
  auto view = test_views::make_raw_view();
  EXPECT_FALSE(view->GetSymbolByAddress(0x10, NameSpace()));
  EXPECT_FALSE(view->GetSymbolByRawName("nothing", NameSpace()));
  EXPECT_TRUE(view->GetSymbols().empty());
}

TEST(ViewSymbols, UserSymbolNamesTheAddressOverAutoSymbols) {
  auto view = test_views::make_raw_view();
  view->DefineAutoSymbol(new Symbol(FunctionSymbol, "sub_100", 0x100, GlobalBinding));
  view->DefineUserSymbol(new Symbol(FunctionSymbol, "parse_header", 0x100));
  Ref<Symbol> found = view->GetSymbolByAddress(0x100, NameSpace());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetRawName(), "parse_header");
  EXPECT_FALSE(found->IsAutoDefined());

  // Removing the user symbol brings the auto symbol back.
  view->UndefineUserSymbol(new Symbol(FunctionSymbol, "parse_header", 0x100));
  found = view->GetSymbolByAddress(0x100, NameSpace());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetRawName(), "sub_100");
}

TEST(ViewSymbols, AliasPreferenceFollowsBindingThenDefinitionOrder) {
  struct Case {
    std::vector<std::tuple<const char*, BNSymbolBinding>> defined;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {{{"a", LocalBinding}, {"b", GlobalBinding}}, "b"},
      {{{"a", WeakBinding}, {"b", GlobalBinding}}, "b"},
      {{{"a", LocalBinding}, {"b", WeakBinding}}, "b"},
      {{{"a", NoBinding}, {"b", LocalBinding}}, "b"},
      {{{"a", GlobalBinding}, {"b", GlobalBinding}}, "a"},
      {{{"a", GlobalBinding}, {"b", NoBinding}}, "a"},
  };
  for (const auto& c : cases) {
    auto view = test_views::make_raw_view();
    for (const auto& [name, binding] : c.defined)
      view->DefineAutoSymbol(new Symbol(FunctionSymbol, name, 0x80, binding));
    Ref<Symbol> found = view->GetSymbolByAddress(0x80, NameSpace());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetRawName(), c.expected);
    EXPECT_EQ(view->GetSymbols().size(), c.defined.size());
  }
}

TEST(ViewSymbols, RedefiningTheSameNameReplacesAndUndefineRemoves) {
  auto view = test_views::make_raw_view();
  view->DefineAutoSymbol(new Symbol(DataSymbol, "v", 0x30, LocalBinding));
  view->DefineAutoSymbol(new Symbol(DataSymbol, "v", 0x30, GlobalBinding));
  auto all = view->GetSymbols();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]->GetBinding(), GlobalBinding);

  // Undefining an auto symbol leaves a user symbol of the same name alone.
  view->DefineUserSymbol(new Symbol(DataSymbol, "v", 0x30));
  view->UndefineAutoSymbol(new Symbol(DataSymbol, "v", 0x30));
  all = view->GetSymbols();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_FALSE(all[0]->IsAutoDefined());
  EXPECT_TRUE(view->GetSymbolsByRawName("v").size() == 1);

  view->UndefineUserSymbol(new Symbol(DataSymbol, "v", 0x30));
  EXPECT_TRUE(view->GetSymbols().empty());
  EXPECT_FALSE(view->GetSymbolByRawName("v", NameSpace()));
}

TEST(ViewSymbols, ListedByAddressThenDefinitionOrder) {
  auto view = test_views::make_raw_view();
  view->DefineAutoSymbol(new Symbol(DataSymbol, "c", 0x300));
  view->DefineAutoSymbol(new Symbol(DataSymbol, "a2", 0x100, LocalBinding));
  view->DefineAutoSymbol(new Symbol(DataSymbol, "b", 0x200));
  view->DefineAutoSymbol(new Symbol(DataSymbol, "a1", 0x100, GlobalBinding));
  EXPECT_EQ(raw_names(view->GetSymbols()), (std::vector<std::string>{"a2", "a1", "b", "c"}));
}

TEST(ViewSymbols, RawNameLookupFindsSymbolsAtAnyAddress) {
  auto view = test_views::make_raw_view();
  view->DefineAutoSymbol(new Symbol(FunctionSymbol, "JNI_OnLoad", "JNI_OnLoad", "JNI_OnLoad", 0x500, GlobalBinding));
  EXPECT_FALSE(view->GetSymbolByRawName("jni_onload", NameSpace()));
  Ref<Symbol> s = view->GetSymbolByRawName("JNI_OnLoad", NameSpace());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetAddress(), 0x500u);
}

// A field name repeated once per table entry: thousands of symbols share one raw name. Every
// redefinition must replace exactly its own symbol and keep the others in definition order.
TEST(ViewSymbols, ManySymbolsSharingARawNameStayDistinctThroughRedefinition) {
  auto view = test_views::make_raw_view();
  constexpr uint64_t count = 20000;
  for (int round = 0; round < 2; ++round)
    for (uint64_t i = 0; i < count; ++i)
      view->DefineAutoSymbol(new Symbol(DataSymbol, "group_size", 0x10 + i));
  auto same = view->GetSymbolsByRawName("group_size");
  ASSERT_EQ(same.size(), count);
  for (uint64_t i = 0; i < count; ++i) EXPECT_EQ(same[i]->GetAddress(), 0x10 + i) << i;
  view->UndefineAutoSymbol(new Symbol(DataSymbol, "group_size", 0x10));
  Ref<Symbol> first = view->GetSymbolByRawName("group_size", NameSpace());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetAddress(), 0x11u);
}

TEST(ViewSymbols, NullArgumentsAreHarmless) {
  BNDefineAutoSymbol(nullptr, nullptr);
  auto view = test_views::make_raw_view();
  BNDefineAutoSymbol(view->GetObject(), nullptr);
  EXPECT_EQ(BNGetSymbolByRawName(view->GetObject(), nullptr, nullptr), nullptr);
  size_t count = 99;
  EXPECT_EQ(BNGetSymbols(nullptr, &count, nullptr), nullptr);
  EXPECT_EQ(count, 0u);
}

}  // namespace
