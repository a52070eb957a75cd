#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "view_fixture.h"

using namespace BinaryNinja;

namespace {

Ref<Type> int32() { return Type::IntegerType(4, Confidence<bool>(true, 255), "int32_t"); }
Ref<Type> byte() { return Type::IntegerType(1, Confidence<bool>(false, 255), "uint8_t"); }

TEST(DataVariables, DefineLookUpAndUndefineKeepTypeAndConfidence) {
  auto view = test_views::make_raw_view();
  Ref<Type> t = int32();
  view->DefineDataVariable(0x40, Confidence<Ref<Type>>(t, 100));

  DataVariable var;
  ASSERT_TRUE(view->GetDataVariableAtAddress(0x40, var));
  EXPECT_EQ(var.address, 0x40u);
  EXPECT_EQ(var.type.GetValue()->GetObject(), t->GetObject());
  EXPECT_EQ(var.type.GetConfidence(), 100);
  EXPECT_TRUE(var.autoDiscovered);
  EXPECT_FALSE(view->GetDataVariableAtAddress(0x41, var));

  // Redefining replaces the type and its confidence.
  view->DefineDataVariable(0x40, Confidence<Ref<Type>>(byte(), 7));
  ASSERT_TRUE(view->GetDataVariableAtAddress(0x40, var));
  EXPECT_EQ(var.type.GetValue()->GetWidth(), 1u);
  EXPECT_EQ(var.type.GetConfidence(), 7);

  BNUndefineDataVariable(view->GetObject(), 0x40, false);
  EXPECT_FALSE(view->GetDataVariableAtAddress(0x40, var));
  // Without the blacklist flag the address can be defined again.
  view->DefineDataVariable(0x40, int32());
  ASSERT_TRUE(view->GetDataVariableAtAddress(0x40, var));
  EXPECT_EQ(var.type.GetConfidence(), 255);
}

TEST(DataVariables, UserVariableHidesTheAutoOneUntilRemoved) {
  auto view = test_views::make_raw_view();
  view->DefineDataVariable(0x10, Confidence<Ref<Type>>(byte(), 50));
  view->DefineUserDataVariable(0x10, Confidence<Ref<Type>>(int32(), 200));
  DataVariable var;
  ASSERT_TRUE(view->GetDataVariableAtAddress(0x10, var));
  EXPECT_FALSE(var.autoDiscovered);
  EXPECT_EQ(var.type.GetConfidence(), 200);
  EXPECT_EQ(view->GetDataVariables().size(), 1u);

  // Undefining the auto variable leaves the user's alone.
  BNUndefineDataVariable(view->GetObject(), 0x10, false);
  ASSERT_TRUE(view->GetDataVariableAtAddress(0x10, var));
  EXPECT_FALSE(var.autoDiscovered);

  view->DefineDataVariable(0x10, Confidence<Ref<Type>>(byte(), 50));
  view->UndefineUserDataVariable(0x10);
  ASSERT_TRUE(view->GetDataVariableAtAddress(0x10, var));
  EXPECT_TRUE(var.autoDiscovered);
  EXPECT_EQ(var.type.GetConfidence(), 50);
}

TEST(DataVariables, BlacklistedAddressRefusesAutoDefinitionsOnly) {
  auto view = test_views::make_raw_view();
  view->DefineDataVariable(0x20, int32());
  view->UndefineDataVariable(0x20, true);
  view->DefineDataVariable(0x20, int32());
  DataVariable var;
  EXPECT_FALSE(view->GetDataVariableAtAddress(0x20, var));
  view->DefineUserDataVariable(0x20, int32());
  EXPECT_TRUE(view->GetDataVariableAtAddress(0x20, var));
}

TEST(DataVariables, ListedInAscendingAddressOrder) {
  auto view = test_views::make_raw_view();
  for (uint64_t a : {0x300, 0x10, 0x200, 0x20}) view->DefineDataVariable(a, Confidence<Ref<Type>>(int32(), uint8_t(a)));
  view->DefineUserDataVariable(0x200, byte());
  view->DefineUserDataVariable(0x5, byte());
  const auto all = view->GetDataVariables();
  std::vector<uint64_t> addresses;
  for (const auto& [address, var] : all) {
    EXPECT_EQ(address, var.address);
    addresses.push_back(address);
  }
  EXPECT_EQ(addresses, (std::vector<uint64_t>{0x5, 0x10, 0x20, 0x200, 0x300}));
  EXPECT_FALSE(all.at(0x200).autoDiscovered);
  EXPECT_TRUE(all.at(0x300).autoDiscovered);
  EXPECT_EQ(all.at(0x20).type.GetConfidence(), 0x20);

  // The C list agrees and every entry's type is counted for the caller.
  size_t count = 0;
  BNDataVariable* vars = BNGetDataVariables(view->GetObject(), &count);
  ASSERT_EQ(count, 5u);
  for (size_t i = 1; i < count; ++i) EXPECT_LT(vars[i - 1].address, vars[i].address);
  BNFreeDataVariables(vars, count);
}

TEST(DataVariables, NullTypeDefinesNothing) {
  auto view = test_views::make_raw_view();
  BNTypeWithConfidence none{nullptr, 255};
  BNDefineDataVariable(view->GetObject(), 0x10, &none);
  BNDefineDataVariable(view->GetObject(), 0x10, nullptr);
  BNDefineUserDataVariable(nullptr, 0x10, &none);
  EXPECT_TRUE(view->GetDataVariables().empty());
  BNDataVariable var{};
  EXPECT_FALSE(BNGetDataVariableAtAddress(view->GetObject(), 0x10, &var));
  EXPECT_FALSE(BNGetDataVariableAtAddress(view->GetObject(), 0x10, nullptr));
}

TEST(DataVariables, AutoSymbolAndVariableAreDefinedTogether) {
  auto view = test_views::make_raw_view();
  Ref<Symbol> sym = new Symbol(DataSymbol, "g_config", 0x80, NoBinding, NameSpace("BNINTERNALNAMESPACE"), 0);
  Ref<Type> type = int32();
  const BNTypeWithConfidence t{type->GetObject(), 255};
  BNSymbol* returned = BNDefineAutoSymbolAndVariableOrFunction(view->GetObject(), nullptr, sym->GetObject(), &t);
  ASSERT_NE(returned, nullptr);
  EXPECT_EQ(returned, sym->GetObject());
  BNFreeSymbol(returned);

  DataVariable var;
  ASSERT_TRUE(view->GetDataVariableAtAddress(0x80, var));
  EXPECT_TRUE(var.autoDiscovered);
  EXPECT_EQ(var.type.GetConfidence(), 255);
  Ref<Symbol> found = view->GetSymbolByAddress(0x80, NameSpace());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetRawName(), "g_config");
  EXPECT_EQ(found->GetType(), DataSymbol);
  EXPECT_TRUE(found->IsAutoDefined());

  // An empty name still makes a symbol.
  Ref<Symbol> unnamed = new Symbol(DataSymbol, "", 0x90, NoBinding, NameSpace("BNINTERNALNAMESPACE"), 0);
  Ref<Symbol> back = view->DefineAutoSymbolAndVariableOrFunction(nullptr, unnamed, int32());
  ASSERT_TRUE(back);
  ASSERT_TRUE(view->GetSymbolByAddress(0x90, NameSpace()));
  EXPECT_EQ(view->GetSymbolByAddress(0x90, NameSpace())->GetRawName(), "");
  EXPECT_TRUE(view->GetDataVariableAtAddress(0x90, var));
}

TEST(DataVariables, FunctionTypeMakesNoDataVariable) {
  auto view = test_views::make_raw_view();
  Ref<Type> fn = Type::FunctionType(Type::VoidType(), Confidence<Ref<CallingConvention>>(nullptr, 0), {});
  ASSERT_EQ(fn->GetClass(), FunctionTypeClass);
  Ref<Symbol> sym = new Symbol(FunctionSymbol, "callback", 0x100);
  Ref<Symbol> back = view->DefineAutoSymbolAndVariableOrFunction(nullptr, sym, fn);
  ASSERT_TRUE(back);
  DataVariable var;
  EXPECT_FALSE(view->GetDataVariableAtAddress(0x100, var));
  EXPECT_TRUE(view->GetSymbolByAddress(0x100, NameSpace()));
}

}  // namespace

namespace {

// A hundred thousand variables defined from the highest address down (every definition lands in
// front of the others), auto and user ones mixed, with every confidence: each keeps its own type
// and confidence, the list stays in address order, and removals take out exactly their own.
TEST(DataVariables, ManyVariablesInAnyOrderKeepTheirTypesAndConfidences) {
  auto view = test_views::make_raw_view();
  const Ref<Type> types[] = {int32(), byte()};
  constexpr uint64_t kCount = 100000;
  auto confidence = [](uint64_t i) { return static_cast<uint8_t>(i * 7); };
  for (uint64_t i = kCount; i-- > 0;) {
    const Confidence<Ref<Type>> type(types[i % 2], confidence(i));
    if (i % 5 == 0)
      view->DefineUserDataVariable(0x10 + 4 * i, type);
    else
      view->DefineDataVariable(0x10 + 4 * i, type);
  }
  for (uint64_t i = 0; i < kCount; i += 3) {
    if (i % 5 == 0)
      view->UndefineUserDataVariable(0x10 + 4 * i);
    else
      view->UndefineDataVariable(0x10 + 4 * i, false);
  }

  const auto all = view->GetDataVariables();
  uint64_t expected_count = 0;
  for (uint64_t i = 0; i < kCount; ++i) {
    const auto it = all.find(0x10 + 4 * i);
    if (i % 3 == 0) {
      EXPECT_EQ(it, all.end()) << i;
      continue;
    }
    ++expected_count;
    ASSERT_NE(it, all.end()) << i;
    EXPECT_EQ(it->second.type.GetValue()->GetObject(), types[i % 2]->GetObject()) << i;
    EXPECT_EQ(it->second.type.GetConfidence(), confidence(i)) << i;
    EXPECT_EQ(it->second.autoDiscovered, i % 5 != 0) << i;
  }
  EXPECT_EQ(all.size(), expected_count);

  // A confidence changed to the full one and back is the latest one defined.
  view->DefineDataVariable(0x14, Confidence<Ref<Type>>(int32(), 255));
  view->DefineDataVariable(0x14, Confidence<Ref<Type>>(int32(), 3));
  DataVariable var;
  ASSERT_TRUE(view->GetDataVariableAtAddress(0x14, var));
  EXPECT_EQ(var.type.GetConfidence(), 3);
  view->DefineDataVariable(0x14, Confidence<Ref<Type>>(int32(), 255));
  ASSERT_TRUE(view->GetDataVariableAtAddress(0x14, var));
  EXPECT_EQ(var.type.GetConfidence(), 255);
}

// Definitions and removals in the orders analyses make them (runs rising between variables
// already there, two runs taking turns, falling, scattered), with whole stretches removed between
// them: after each step the variable just touched and its neighbours are found as a plain map of
// the same steps says.
TEST(DataVariables, LookupsAgreeWithEveryOrderOfDefinition) {
  using Address = uint64_t;
  struct Case {
    const char* name;
    Address (*address)(uint64_t step);  // of step 0..kSteps-1
  };
  constexpr uint64_t kSteps = 6000;
  const Case cases[] = {
      {"rising", [](uint64_t i) -> Address { return 0x1000 + 8 * i; }},
      {"two runs in turn", [](uint64_t i) -> Address { return (i % 2 ? 0x100000 : 0x1000) + 8 * (i / 2); }},
      {"falling", [](uint64_t i) -> Address { return 0x1000 + 8 * (kSteps - i); }},
      {"scattered", [](uint64_t i) -> Address { return 0x1000 + 8 * ((i * 7919) % kSteps); }},
  };
  const Ref<Type> types[] = {int32(), byte()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = test_views::make_raw_view();
    std::map<Address, size_t> model;
    // Variables already there, below and above every step's address.
    for (Address a : {Address{0x10}, Address{0x800000}}) {
      view->DefineDataVariable(a, types[0]);
      model[a] = 0;
    }
    auto expect_as_model = [&](Address a) {
      DataVariable var;
      const auto it = model.find(a);
      ASSERT_EQ(view->GetDataVariableAtAddress(a, var), it != model.end()) << std::hex << a;
      if (it != model.end()) EXPECT_EQ(var.type.GetValue()->GetObject(), types[it->second]->GetObject()) << a;
    };
    for (uint64_t i = 0; i < kSteps; ++i) {
      const Address a = c.address(i);
      if (i % 1500 == 1499) {
        // A stretch of the variables defined so far goes, emptying whole chunks of them.
        for (Address gone = a - 8 * 1200; gone < a; gone += 8) {
          BNUndefineDataVariable(view->GetObject(), gone, false);
          model.erase(gone);
        }
      }
      view->DefineDataVariable(a, types[i % 2]);
      model[a] = i % 2;
      for (Address near : {a - 8, a - 1, a, a + 1, a + 8}) expect_as_model(near);
      if (HasFatalFailure()) return;
    }
    const auto all = view->GetDataVariables();
    ASSERT_EQ(all.size(), model.size());
    for (const auto& [a, type] : model) {
      const auto it = all.find(a);
      ASSERT_NE(it, all.end()) << std::hex << a;
      EXPECT_EQ(it->second.type.GetValue()->GetObject(), types[type]->GetObject()) << a;
    }
  }
}

}  // namespace
