// Function types: the default type, user and auto types, what follows from them (return type,
// calling convention, parameter locations) and stack variables.
#include <gtest/gtest.h>

#include "fixture_view.h"

namespace {

using namespace BinaryNinja;
using namespace fntest;

Ref<Function> function_on(const std::string& platform, Ref<BinaryView>& keep) {
  keep = raw_view({0xc3, 0xc3, 0xc3, 0xc3}, platform);
  return keep ? keep->CreateUserFunction(nullptr, 0) : nullptr;
}

Ref<Type> int_type(size_t width) { return Type::IntegerType(width, Confidence<bool>(true, 255)); }

TEST(FunctionType, DefaultIsVoidWithThePlatformConventionAtNoConfidence) {
  Ref<BinaryView> view;
  Ref<Function> f = function_on("linux-x86_64", view);
  ASSERT_TRUE(f);
  Ref<Type> type = f->GetType();
  ASSERT_TRUE(type);
  EXPECT_EQ(type->GetClass(), FunctionTypeClass);
  EXPECT_TRUE(type->GetParameters().empty());
  EXPECT_FALSE(f->HasUserType());
  auto ret = f->GetReturnType();
  ASSERT_TRUE(ret.GetValue());
  EXPECT_EQ(ret.GetValue()->GetClass(), VoidTypeClass);
  EXPECT_EQ(ret.GetConfidence(), 0);
  auto cc = f->GetCallingConvention();
  ASSERT_TRUE(cc.GetValue());
  EXPECT_EQ(cc.GetValue()->GetName(), Platform::GetByName("linux-x86_64")->GetDefaultCallingConvention()->GetName());
  EXPECT_EQ(cc.GetConfidence(), 0);
}

TEST(FunctionType, UserTypeWinsOverAutoTypeAndCarriesConfidences) {
  Ref<BinaryView> view;
  Ref<Function> f = function_on("linux-aarch64", view);
  ASSERT_TRUE(f);
  Ref<CallingConvention> cc = Platform::GetByName("linux-aarch64")->GetDefaultCallingConvention();
  Ref<Type> auto_type = Type::FunctionType(Confidence<Ref<Type>>(int_type(8), 100), Confidence<Ref<CallingConvention>>(cc, 50), {});
  Ref<Type> user_type = Type::FunctionType(Confidence<Ref<Type>>(int_type(4), 200), Confidence<Ref<CallingConvention>>(cc, 255),
                                           {FunctionParameter("n", int_type(4))});
  f->SetAutoType(auto_type);
  EXPECT_EQ(f->GetReturnType().GetConfidence(), 100);
  EXPECT_EQ(f->GetCallingConvention().GetConfidence(), 50);
  f->SetUserType(user_type);
  EXPECT_TRUE(f->HasUserType());
  EXPECT_EQ(f->GetReturnType().GetValue()->GetWidth(), 4u);
  EXPECT_EQ(f->GetReturnType().GetConfidence(), 200);
  EXPECT_EQ(f->GetCallingConvention().GetConfidence(), 255);
  EXPECT_EQ(f->GetType()->GetParameters().size(), 1u);
  // Not a function type: refused.
  f->SetUserType(int_type(4));
  EXPECT_EQ(f->GetType()->GetClass(), FunctionTypeClass);
  f->SetUserType(nullptr);
  EXPECT_FALSE(f->HasUserType());
  EXPECT_EQ(f->GetReturnType().GetValue()->GetWidth(), 8u);
}

struct ParameterCase {
  const char* platform;
  std::vector<std::string> registers;
};

void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.platform; }

class ParameterLocations : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterLocations, ComeFromTheDefaultCallingConvention) {
  const ParameterCase& c = GetParam();
  Ref<BinaryView> view;
  Ref<Function> f = function_on(c.platform, view);
  ASSERT_TRUE(f);
  Ref<Platform> platform = Platform::GetByName(c.platform);
  std::vector<FunctionParameter> params;
  for (size_t i = 0; i < c.registers.size(); ++i)
    params.emplace_back("p" + std::to_string(i), int_type(platform->GetArchitecture()->GetAddressSize()));
  f->SetUserType(Type::FunctionType(Confidence<Ref<Type>>(int_type(4)),
                                    Confidence<Ref<CallingConvention>>(platform->GetDefaultCallingConvention()), params));
  Ref<Architecture> arch = f->GetArchitecture();

  // Through the function's parameter variables.
  const auto vars = f->GetParameterVariables().GetValue();
  ASSERT_EQ(vars.size(), c.registers.size());
  for (size_t i = 0; i < vars.size(); ++i) {
    EXPECT_EQ(vars[i].type, RegisterVariableSourceType);
    EXPECT_EQ(arch->GetRegisterName(static_cast<uint32_t>(vars[i].storage)), c.registers[i]) << i;
  }
  // Through the function type's parameters, as an exporter reads them.
  const auto type_params = f->GetType()->GetParameters();
  ASSERT_EQ(type_params.size(), c.registers.size());
  for (size_t i = 0; i < type_params.size(); ++i) {
    ASSERT_TRUE(type_params[i].defaultLocation);
    auto var = type_params[i].location.GetVariableForParameter(i);
    ASSERT_TRUE(var);
    EXPECT_EQ(arch->GetRegisterName(static_cast<uint32_t>(var->storage)), c.registers[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, ParameterLocations,
    ::testing::Values(ParameterCase{"linux-x86_64", {"rdi", "rsi", "rdx", "rcx", "r8", "r9"}},
                      ParameterCase{"windows-x86_64", {"rcx", "rdx", "r8", "r9"}},
                      ParameterCase{"linux-aarch64", {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7"}},
                      ParameterCase{"linux-armv7", {"r0", "r1", "r2", "r3"}}),
    [](const auto& p) {
      std::string name = p.param.platform;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

TEST(StackLayout, UserAndAutoVariablesByOffset) {
  Ref<BinaryView> view;
  Ref<Function> f = function_on("linux-x86_64", view);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->GetStackLayout().empty());
  f->CreateAutoStackVariable(-0x28, Confidence<Ref<Type>>(int_type(8), 10), "var_28");
  f->CreateUserStackVariable(-0x28, Confidence<Ref<Type>>(int_type(4), 255), "counter");
  f->CreateUserStackVariable(8, Confidence<Ref<Type>>(nullptr, 0), "untyped");
  f->CreateUserStackVariable(-0x10, Confidence<Ref<Type>>(int_type(2), 255), "first name");
  f->CreateUserStackVariable(-0x10, Confidence<Ref<Type>>(int_type(1), 128), "replaced");

  const auto layout = f->GetStackLayout();
  std::vector<int64_t> offsets;
  for (const auto& [offset, vars] : layout) offsets.push_back(offset);
  EXPECT_EQ(offsets, (std::vector<int64_t>{-0x28, -0x10, 8}));

  const auto& at_28 = layout.at(-0x28);
  ASSERT_EQ(at_28.size(), 2u);
  EXPECT_EQ(at_28[0].name, "counter");
  EXPECT_FALSE(at_28[0].autoDefined);
  EXPECT_EQ(at_28[0].var.type, StackVariableSourceType);
  EXPECT_EQ(at_28[0].var.storage, -0x28);
  EXPECT_EQ(at_28[0].type.GetValue()->GetWidth(), 4u);
  EXPECT_EQ(at_28[1].name, "var_28");
  EXPECT_TRUE(at_28[1].autoDefined);
  EXPECT_EQ(at_28[1].type.GetConfidence(), 10);

  ASSERT_EQ(layout.at(-0x10).size(), 1u);
  EXPECT_EQ(layout.at(-0x10)[0].name, "replaced");
  EXPECT_EQ(layout.at(-0x10)[0].type.GetConfidence(), 128);
  EXPECT_FALSE(layout.at(8)[0].type.GetValue());

  f->DeleteUserStackVariable(-0x28);
  f->DeleteAutoStackVariable(8);  // there is none: nothing happens
  const auto after = f->GetStackLayout();
  ASSERT_EQ(after.at(-0x28).size(), 1u);
  EXPECT_TRUE(after.at(-0x28)[0].autoDefined);
  EXPECT_EQ(after.count(8), 1u);
}

}  // namespace
