// The data-definition helpers of the passes: an address holding a non-void variable is refused
// (with one debug line) unless forced, names become data symbols in the internal name space, and
// the replacement form asks its predicate.
#include <gtest/gtest.h>

#include "analysis/analyzer_base.h"
#include "enhance_run.h"
#include "logged_test.h"
#include "memory_view.h"

using namespace BinaryNinja;
using analysis_test::MemoryView;
using zbtest::RecordingListener;

namespace {

class Pass : public analysis_plugin::AnalyzerBase {
public:
  using AnalyzerBase::AnalyzerBase;
  void run() override {}
};

class DataHelpers : public analysis_test::LoggedTest {
protected:
  std::vector<std::string> refusals() const { return messages(DebugLog); }

  Ref<Type> u32() { return Type::IntegerType(4, Confidence<bool>(false, 255), "uint32_t"); }
  std::optional<DataVariable> var_at(uint64_t addr) {
    DataVariable var;
    if (!mem_->GetDataVariableAtAddress(addr, var)) return std::nullopt;
    return var;
  }

  MemoryView mem_{std::vector<uint8_t>(0x100), {.platform = "windows-aarch64", .filename = {}, .original = {}}};
  analysis_plugin::TypeBuilder types_{mem_.view()};
  Pass pass_{&mem_.view(), nullptr, &types_};
};

TEST_F(DataHelpers, VoidVariableCountsAsNone) {
  mem_->DefineDataVariable(0x10, Type::VoidType());
  EXPECT_FALSE(pass_.get_defined_var(0x10));
  pass_.define_type_at(0x10, u32(), std::nullopt, false);
  auto var = var_at(0x10);
  ASSERT_TRUE(var);
  EXPECT_EQ(var->type.GetValue()->GetWidth(), 4u);
  EXPECT_TRUE(var->autoDiscovered);
  EXPECT_EQ(var->type.GetConfidence(), 255);
  EXPECT_TRUE(refusals().empty());
}

TEST_F(DataHelpers, OccupiedAddressIsRefusedWithOneDebugLine) {
  mem_->DefineDataVariable(0x20, Type::IntegerType(2, false));  // a type without a name
  pass_.define_type_at(0x20, u32(), std::string("refused"), false);
  auto var = var_at(0x20);
  ASSERT_TRUE(var);
  EXPECT_EQ(var->type.GetValue()->GetWidth(), 2u);
  EXPECT_FALSE(analysis_test::internal_symbol(mem_.view(), 0x20));
  EXPECT_EQ(refusals(), std::vector<std::string>{"Type '' already defined at 0x0000000000000020"});
}

TEST_F(DataHelpers, RefusalNamesTheExistingVariablesType) {
  const QualifiedName name(std::vector<std::string>{"NS", "Named"});
  mem_->DefineType(Type::GenerateAutoTypeId("test", name), name, u32());
  mem_->DefineDataVariable(0xab, mem_->GetTypeByName(name));
  pass_.define_array_at(0xab, u32(), 3, std::nullopt, false);
  pass_.define_struct_at(0xab, u32(), std::nullopt, false);
  pass_.define_blob(0xab, 4, std::string("blob"), false);
  EXPECT_EQ(refusals(), std::vector<std::string>(3, "Type 'NS::Named' already defined at 0x00000000000000ab"));
  EXPECT_EQ(var_at(0xab)->type.GetValue()->GetClass(), IntegerTypeClass);
}

TEST_F(DataHelpers, ForceReplacesAnAutoVariable) {
  mem_->DefineDataVariable(0x30, Type::IntegerType(2, false));
  pass_.define_type_at(0x30, u32(), std::string("forced"), true);
  auto var = var_at(0x30);
  ASSERT_TRUE(var);
  EXPECT_EQ(var->type.GetValue()->GetWidth(), 4u);
  Ref<Symbol> symbol = analysis_test::internal_symbol(mem_.view(), 0x30);
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->GetShortName(), "forced");
  EXPECT_TRUE(refusals().empty());
}

TEST_F(DataHelpers, ForceDoesNotRemoveAUserVariable) {
  mem_->DefineUserDataVariable(0x38, Type::IntegerType(2, false));
  pass_.define_type_at(0x38, u32(), std::nullopt, true);
  EXPECT_EQ(var_at(0x38)->type.GetValue()->GetWidth(), 2u);
  EXPECT_FALSE(var_at(0x38)->autoDiscovered);
  EXPECT_EQ(refusals().size(), 1u);
}

TEST_F(DataHelpers, NamedDefinitionsAreInternalDataSymbols) {
  for (const std::string& name : {std::string("entry"), std::string()}) {
    const uint64_t addr = name.empty() ? 0x48 : 0x40;
    pass_.define_struct_at(addr, u32(), name, false);
    Ref<Symbol> symbol = analysis_test::internal_symbol(mem_.view(), addr);
    ASSERT_TRUE(symbol) << "'" << name << "'";
    EXPECT_EQ(symbol->GetShortName(), name);
    EXPECT_EQ(symbol->GetFullName(), name);
    EXPECT_EQ(symbol->GetRawName(), name);
    EXPECT_EQ(symbol->GetType(), DataSymbol);
    EXPECT_EQ(symbol->GetBinding(), NoBinding);
    EXPECT_EQ(symbol->GetNameSpace(), NameSpace("BNINTERNALNAMESPACE"));
    EXPECT_EQ(symbol->GetOrdinal(), 0u);
    EXPECT_TRUE(symbol->IsAutoDefined());
    ASSERT_TRUE(var_at(addr));
    EXPECT_TRUE(var_at(addr)->autoDiscovered);
  }
}

TEST_F(DataHelpers, ArraysAndBlobs) {
  pass_.define_array_at(0x50, u32(), 3, std::string("words"), false);
  auto words = var_at(0x50);
  ASSERT_TRUE(words);
  EXPECT_EQ(words->type.GetValue()->GetClass(), ArrayTypeClass);
  EXPECT_EQ(words->type.GetValue()->GetElementCount(), 3u);
  EXPECT_EQ(words->type.GetValue()->GetElementType().GetConfidence(), 255);
  EXPECT_EQ(words->type.GetValue()->GetString(), "uint32_t[3]");

  pass_.define_blob(0x60, 5, std::nullopt, false);
  auto blob = var_at(0x60);
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->type.GetValue()->GetString(), "uint8_t[5]");
  EXPECT_EQ(blob->type.GetValue()->GetElementType().GetValue()->IsSigned(), Confidence<bool>(false, 255));
  EXPECT_FALSE(analysis_test::internal_symbol(mem_.view(), 0x60));
}

TEST_F(DataHelpers, EmptyArraysDoNothingEvenWhenForced) {
  mem_->DefineDataVariable(0x70, Type::IntegerType(2, false));
  pass_.define_array_at(0x70, u32(), 0, std::string("none"), true);
  pass_.define_blob(0x70, 0, std::string("none"), true);
  pass_.define_array_at(0x78, u32(), 0, std::string("none"), false);
  EXPECT_EQ(var_at(0x70)->type.GetValue()->GetWidth(), 2u);
  EXPECT_FALSE(var_at(0x78));
  EXPECT_FALSE(analysis_test::internal_symbol(mem_.view(), 0x70));
  EXPECT_TRUE(refusals().empty());
}

// A type table that lacks a requested type hands the helpers a null type: nothing is defined.
TEST_F(DataHelpers, MissingTypeDefinesNothing) {
  pass_.define_struct_at(0xa0, nullptr, std::string("absent"), true);
  pass_.define_type_at(0xa8, nullptr, std::nullopt, false);
  pass_.define_array_at(0xb0, nullptr, 2, std::string("absent"), false);
  pass_.define_type_at(0xb8, nullptr, [](DataVariable&) { return true; }, std::string("absent"));
  for (uint64_t addr : {0xa0, 0xa8, 0xb0, 0xb8}) {
    EXPECT_FALSE(var_at(addr)) << addr;
    EXPECT_FALSE(analysis_test::internal_symbol(mem_.view(), addr)) << addr;
  }
}

TEST_F(DataHelpers, ReplacementAsksItsPredicate) {
  mem_->DefineDataVariable(0x80, Type::IntegerType(2, false));
  int asked = 0;
  pass_.define_type_at(0x80, u32(), [&](DataVariable& v) { ++asked; return v.type.GetValue()->GetWidth() == 8; },
                       std::string("kept"));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(var_at(0x80)->type.GetValue()->GetWidth(), 2u);
  EXPECT_FALSE(analysis_test::internal_symbol(mem_.view(), 0x80));

  pass_.define_type_at(0x80, u32(), [&](DataVariable& v) { ++asked; return v.type.GetValue()->GetWidth() == 2; },
                       std::string("replaced"));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(var_at(0x80)->type.GetValue()->GetWidth(), 4u);
  EXPECT_EQ(analysis_test::internal_symbol(mem_.view(), 0x80)->GetShortName(), "replaced");

  pass_.define_type_at(0x90, u32(), [&](DataVariable&) { ++asked; return false; }, std::nullopt);
  EXPECT_EQ(asked, 2);  // nothing there: defined without asking
  EXPECT_TRUE(var_at(0x90));
  EXPECT_TRUE(refusals().empty());
}

}  // namespace
