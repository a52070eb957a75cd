#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "binaryninjaapi.h"
#include "view_fixture.h"
#include "view_queries.h"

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

std::string preferred_at(const test_views::OpenView& view, uint64_t address) {
  Ref<Symbol> s = view->GetSymbolByAddress(address, NameSpace());
  return s ? s->GetRawName() : std::string();
}

// A hundred thousand symbols at one address (a table of aliases, or a hostile file): each
// definition and removal finds its own symbol among them, and the address keeps naming the
// preferred one: a user symbol (the latest), else the strongest binding, else the first defined.
TEST(ViewSymbols, ManySymbolsAtOneAddressKeepThePreferenceOrder) {
  auto view = test_views::make_raw_view();
  constexpr uint64_t kAt = 0x100;
  constexpr int kCount = 100000;
  const BNSymbolBinding bindings[] = {LocalBinding, WeakBinding, GlobalBinding};
  for (int i = 0; i < kCount; ++i)
    view->DefineAutoSymbol(new Symbol(DataSymbol, "s" + std::to_string(i), kAt, bindings[i % 3]));
  view->DefineAutoSymbol(new Symbol(DataSymbol, "next", kAt + 1, GlobalBinding));

  // Global ones first in definition order, then the weak ones, then the local ones.
  std::vector<std::string> expected;
  for (int rank : {2, 1, 0})
    for (int i = rank; i < kCount; i += 3) expected.push_back("s" + std::to_string(i));
  EXPECT_EQ(test_views::raw_names_at(view, kAt), expected);
  EXPECT_EQ(preferred_at(view, kAt), "s2");

  // Removing the preferred symbol hands the address to the next; removing every global one, to
  // the first weak one.
  view->UndefineAutoSymbol(new Symbol(DataSymbol, "s2", kAt));
  EXPECT_EQ(preferred_at(view, kAt), "s5");
  for (int i = 5; i < kCount; i += 3)
    view->UndefineAutoSymbol(new Symbol(DataSymbol, "s" + std::to_string(i), kAt));
  EXPECT_EQ(preferred_at(view, kAt), "s1");
  // Removing a symbol that is not there, or one of another kind, changes nothing.
  view->UndefineAutoSymbol(new Symbol(DataSymbol, "s2", kAt));
  view->UndefineUserSymbol(new Symbol(DataSymbol, "s1", kAt));
  EXPECT_EQ(test_views::raw_names_at(view, kAt).size(), static_cast<size_t>(kCount - (kCount + 1) / 3));

  // User symbols come first, the latest of them before the others.
  view->DefineUserSymbol(new Symbol(DataSymbol, "user1", kAt));
  view->DefineUserSymbol(new Symbol(DataSymbol, "user2", kAt));
  EXPECT_EQ(preferred_at(view, kAt), "user2");
  view->UndefineUserSymbol(new Symbol(DataSymbol, "user2", kAt));
  EXPECT_EQ(preferred_at(view, kAt), "user1");

  // Redefining a weak symbol as a global one replaces it: the address keeps as many symbols, and
  // among the automatic ones the redefined symbol now names it.
  const size_t before = test_views::raw_names_at(view, kAt).size();
  view->DefineAutoSymbol(new Symbol(DataSymbol, "s4", kAt, GlobalBinding));
  EXPECT_EQ(test_views::raw_names_at(view, kAt).size(), before);
  view->UndefineUserSymbol(new Symbol(DataSymbol, "user1", kAt));
  EXPECT_EQ(preferred_at(view, kAt), "s4");
  EXPECT_EQ(preferred_at(view, kAt + 1), "next");

  // The whole list: by address, then in definition order (s4 last, as it was defined again).
  const auto all = view->GetSymbols();
  ASSERT_EQ(all.size(), test_views::raw_names_at(view, kAt).size() + 1);
  EXPECT_EQ(all.front()->GetRawName(), "s0");
  EXPECT_EQ(all[all.size() - 2]->GetRawName(), "s4");
  EXPECT_EQ(all.back()->GetRawName(), "next");
}

// Symbols whose short and full names differ from the raw one, and ordinals, keep every name and
// number through the table, next to many symbols with one name for all three.
TEST(ViewSymbols, DistinctNamesAndOrdinalsSurviveAmongManySymbols) {
  auto view = test_views::make_raw_view();
  for (int i = 0; i < 5000; ++i) view->DefineAutoSymbol(new Symbol(DataSymbol, "d" + std::to_string(i), 0x10 + i));
  struct Case {
    const char* short_name;
    const char* full_name;
    const char* raw_name;
    uint64_t ordinal;
  };
  const std::vector<Case> cases = {
      {"f", "f(int)", "_Z1fi", 0},       {"same", "same", "same", 12},    {"", "", "raw_only", 0},
      {"s", "s", "raw", 0},              {"x", "full", "x", 0},           {"", "", "", 7},
      {"ord", "ord(void)", "_ord", 0x1234567890ull},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    view->DefineAutoSymbol(new Symbol(FunctionSymbol, cases[i].short_name, cases[i].full_name, cases[i].raw_name,
                                      0x9000 + i, GlobalBinding, NameSpace(), cases[i].ordinal));
  for (size_t i = 0; i < cases.size(); ++i) {
    Ref<Symbol> s = view->GetSymbolByAddress(0x9000 + i, NameSpace());
    ASSERT_TRUE(s) << i;
    EXPECT_EQ(s->GetShortName(), cases[i].short_name) << i;
    EXPECT_EQ(s->GetFullName(), cases[i].full_name) << i;
    EXPECT_EQ(s->GetRawName(), cases[i].raw_name) << i;
    EXPECT_EQ(s->GetOrdinal(), cases[i].ordinal) << i;
    EXPECT_EQ(s->GetBinding(), GlobalBinding) << i;
    EXPECT_EQ(s->GetType(), FunctionSymbol) << i;
    EXPECT_TRUE(s->IsAutoDefined()) << i;
  }
}

// Defining, replacing and removing the same names over and over leaves only what is defined,
// with its latest names.
TEST(ViewSymbols, RepeatedRedefinitionKeepsOnlyTheLatestNames) {
  auto view = test_views::make_raw_view();
  for (int round = 0; round < 30; ++round) {
    for (int i = 0; i < 2000; ++i) {
      const std::string raw = "sym" + std::to_string(i);
      view->DefineAutoSymbol(new Symbol(DataSymbol, raw + "_r" + std::to_string(round), raw + "_full", raw, 0x20 + i));
    }
    for (int i = 0; i < 2000; i += 2)
      view->UndefineAutoSymbol(new Symbol(DataSymbol, "sym" + std::to_string(i), 0x20 + i));
  }
  const auto all = view->GetSymbols();
  ASSERT_EQ(all.size(), 1000u);
  for (size_t k = 0; k < all.size(); ++k) {
    const int i = static_cast<int>(2 * k + 1);
    EXPECT_EQ(all[k]->GetRawName(), "sym" + std::to_string(i));
    EXPECT_EQ(all[k]->GetShortName(), "sym" + std::to_string(i) + "_r29");
    EXPECT_EQ(all[k]->GetFullName(), "sym" + std::to_string(i) + "_full");
  }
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
