// Function types: texts, parameters and the default locations a calling convention gives them.
#include <gtest/gtest.h>

#include "test_helpers.h"

namespace host_types_test {
namespace {

TEST(FunctionTypeString, ReturnTypeThenParametersInParentheses) {
  struct Case {
    Ref<Type> type;
    std::string expected;
  } cases[] = {
      {function(i32(), {{"a", i32()}, {"b", ptr(chr())}}), "int32_t (int32_t a, char* b)"},
      {function(i32(), {{"fmt", ptr(chr())}}, true), "int32_t (char* fmt, ...)"},
      {function(Type::VoidType(), {}, true), "void (...)"},
      {function(Type::VoidType(), {}), "void ()"},
      {function(Type::VoidType(), {{"", i32()}}), "void (int32_t)"},
      {ptr(function(Type::VoidType(), {})), "void (*)()"},
      {ptr(function(i32(), {{"s", ptr(chr())}}, true)), "int32_t (*)(char* s, ...)"},
      {ptr(ptr(function(Type::VoidType(), {}))), "void (**)()"},
      {ptr(ptr(function(Type::VoidType(), {}), true)), "void (* const*)()"},
      {ptr(function(Type::VoidType(), {}), true), "void (* const)()"},
      {Type::ArrayType(ptr(function(Type::VoidType(), {})), 4), "void (*)()[4]"},
      {function(ptr(chr()), {{"cb", ptr(function(Type::VoidType(), {{"x", i32()}}))}}),
       "char* (void (*)(int32_t x) cb)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.type->GetString(), c.expected);
}

TEST(FunctionTypes, KeepReturnConventionParametersAndFlagsWithConfidence) {
  Ref<Platform> platform = Platform::GetByName("linux-x86_64");
  ASSERT_TRUE(platform);
  Ref<CallingConvention> cc = platform->GetDefaultCallingConvention();
  ASSERT_TRUE(cc);
  std::vector<FunctionParameter> params = {FunctionParameter("env", Confidence<Ref<Type>>(ptr(i32()), 255)),
                                           FunctionParameter("", Confidence<Ref<Type>>(u16(), 3), false)};
  Ref<Type> fn = Type::FunctionType(ReturnValue(Confidence<Ref<Type>>(i32(), 1)), Confidence<Ref<CallingConvention>>(cc, 9),
                                    params, Confidence<bool>(true, 4), Confidence<int64_t>(16, 5));
  EXPECT_EQ(fn->GetClass(), FunctionTypeClass);
  EXPECT_EQ(BNGetTypeClass(fn->GetObject()), 8);
  EXPECT_EQ(fn->GetChildType().GetValue()->GetString(), "int32_t");
  EXPECT_EQ(fn->GetChildType().GetConfidence(), 1);
  auto conv = fn->GetCallingConvention();
  ASSERT_TRUE(conv.GetValue());
  EXPECT_EQ(conv.GetValue()->GetObject(), cc->GetObject());
  EXPECT_EQ(conv.GetConfidence(), 9);
  EXPECT_EQ(fn->HasVariableArguments().GetValue(), true);
  EXPECT_EQ(fn->HasVariableArguments().GetConfidence(), 4);
  EXPECT_EQ(fn->GetStackAdjustment().GetValue(), 16);
  EXPECT_EQ(fn->GetStackAdjustment().GetConfidence(), 5);

  auto got = fn->GetParameters();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "env");
  EXPECT_EQ(got[0].type.GetValue()->GetString(), "int32_t*");
  EXPECT_EQ(got[0].type.GetConfidence(), 255);
  EXPECT_TRUE(got[0].defaultLocation);
  EXPECT_EQ(got[1].name, "");
  EXPECT_EQ(got[1].type.GetConfidence(), 3);
  EXPECT_FALSE(got[1].defaultLocation);
  EXPECT_FALSE(got[1].location.IsValid());

  // Value-initialised parameters have no type, no name and no default location.
  FunctionParameter blank{};
  EXPECT_FALSE(blank.defaultLocation);
  EXPECT_FALSE(blank.type.GetValue());
  EXPECT_EQ(blank.type.GetConfidence(), 0);
  Ref<Type> with_blank = function(Type::VoidType(), {blank, blank});
  EXPECT_EQ(with_blank->GetParameters().size(), 2u);
}

TEST(FunctionTypes, AcceptPlainAndConfidentReturnTypes) {
  // A plain type, a type with confidence and a return value all pick one constructor.
  Ref<Type> plain = Type::FunctionType(Type::VoidType(), Confidence<Ref<CallingConvention>>(), {});
  Ref<Type> confident = Type::FunctionType(Type::VoidType()->WithConfidence(1), Confidence<Ref<CallingConvention>>(), {});
  Ref<Type> value = Type::FunctionType(ReturnValue{Type::VoidType()->WithConfidence(1), true},
                                       Confidence<Ref<CallingConvention>>(), {});
  EXPECT_EQ(plain->GetChildType().GetConfidence(), 255);
  EXPECT_EQ(confident->GetChildType().GetConfidence(), 1);
  EXPECT_TRUE(*confident == *value);
}

TEST(FunctionTypes, WithoutConventionOrReturnTypeStayEmpty) {
  Ref<Type> fn = Type::FunctionType(ReturnValue(), Confidence<Ref<CallingConvention>>(nullptr, 1),
                                    {FunctionParameter("a", Confidence<Ref<Type>>(i32(), 255))});
  EXPECT_FALSE(fn->GetCallingConvention().GetValue());
  EXPECT_EQ(fn->GetCallingConvention().GetConfidence(), 1);
  ASSERT_TRUE(fn->GetChildType().GetValue());
  EXPECT_EQ(fn->GetChildType().GetValue()->GetClass(), VoidTypeClass);
  EXPECT_FALSE(fn->GetParameters()[0].location.IsValid());
  EXPECT_FALSE(fn->GetParameters()[0].location.GetVariableForParameter(0).has_value());
}

struct ExpectedLocation {
  std::string reg;        // register name, or empty for a stack slot
  int64_t stack_offset;   // for a stack slot
};

void expect_locations(const std::string& platform_name, const std::vector<Ref<Type>>& param_types,
                      const std::vector<ExpectedLocation>& expected) {
  SCOPED_TRACE(platform_name);
  Ref<Platform> platform = Platform::GetByName(platform_name);
  ASSERT_TRUE(platform);
  Ref<Architecture> arch = platform->GetArchitecture();
  std::vector<FunctionParameter> params;
  for (size_t i = 0; i < param_types.size(); ++i)
    params.emplace_back("p" + std::to_string(i), Confidence<Ref<Type>>(param_types[i], 255));
  Ref<Type> fn = function(Type::VoidType(), params, false, platform->GetDefaultCallingConvention());
  auto got = fn->GetParameters();
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(got[i].defaultLocation);
    auto var = got[i].location.GetVariableForParameter(i);
    ASSERT_TRUE(var.has_value());
    if (!expected[i].reg.empty()) {
      EXPECT_EQ(var->type, RegisterVariableSourceType);
      EXPECT_EQ(arch->GetRegisterName(static_cast<uint32_t>(var->storage)), expected[i].reg);
      char* name = BNGetArchitectureRegisterName(arch->GetObject(), static_cast<uint32_t>(var->storage));
      EXPECT_STREQ(name, expected[i].reg.c_str());
      BNFreeString(name);
    } else {
      EXPECT_EQ(var->type, StackVariableSourceType);
      EXPECT_EQ(var->storage, expected[i].stack_offset);
    }
  }
}

TEST(DefaultLocations, IntegerArgumentsFollowThePlatformsConvention) {
  Ref<Type> q = Type::IntegerType(8, true);
  expect_locations("linux-x86_64", {q, ptr(chr()), i32(), q, q, q, q, q},
                   {{"rdi", 0}, {"rsi", 0}, {"rdx", 0}, {"rcx", 0}, {"r8", 0}, {"r9", 0}, {"", 8}, {"", 16}});
  expect_locations("windows-x86_64", {q, q, q, q, q, q},
                   {{"rcx", 0}, {"rdx", 0}, {"r8", 0}, {"r9", 0}, {"", 40}, {"", 48}});
  expect_locations("linux-aarch64", {q, q, q, q, q, q, q, q, q, q},
                   {{"x0", 0}, {"x1", 0}, {"x2", 0}, {"x3", 0}, {"x4", 0}, {"x5", 0}, {"x6", 0}, {"x7", 0},
                    {"", 0}, {"", 8}});
}

TEST(DefaultLocations, FloatsAndLargeValuesFollowTheirOwnRules) {
  Ref<Type> d = Type::FloatType(8);
  StructureBuilder big;
  big.AddMember(Type::ArrayType(Type::IntegerType(8, false), 4), "words");
  Ref<Type> big_t = Type::StructureType(big.Finalize());
  // System V: floats take their own registers; a 32-byte structure goes on the stack without
  // using up an integer register.
  expect_locations("linux-x86_64", {i32(), d, big_t, i32(), d},
                   {{"rdi", 0}, {"xmm0", 0}, {"", 8}, {"rsi", 0}, {"xmm1", 0}});
  // Windows x64: registers by position, whatever the kind.
  expect_locations("windows-x86_64", {i32(), d, i32(), d, i32()},
                   {{"rcx", 0}, {"xmm1", 0}, {"r8", 0}, {"xmm3", 0}, {"", 40}});
}

TEST(DefaultLocations, ExplicitLocationsAreKept) {
  Ref<Platform> platform = Platform::GetByName("linux-x86_64");
  ASSERT_TRUE(platform);
  Ref<Architecture> arch = platform->GetArchitecture();
  uint32_t rbx = arch->GetRegisterByName("rbx");
  std::vector<FunctionParameter> params = {
      FunctionParameter("fixed", Confidence<Ref<Type>>(i32(), 255), false,
                        ValueLocation(Variable(RegisterVariableSourceType, 0, rbx))),
      FunctionParameter("second", Confidence<Ref<Type>>(i32(), 255))};
  Ref<Type> fn = function(i32(), params, false, platform->GetDefaultCallingConvention());
  auto got = fn->GetParameters();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].location.GetVariableForParameter(0)->storage, rbx);
  // The second parameter is still the second of the convention.
  EXPECT_EQ(arch->GetRegisterName(static_cast<uint32_t>(got[1].location.GetVariableForParameter(1)->storage)), "rsi");

  ReturnValue rv = fn->GetReturnValue();
  ASSERT_TRUE(rv.location.IsValid());
  EXPECT_EQ(arch->GetRegisterName(static_cast<uint32_t>(rv.location.GetVariableForReturnValue()->storage)), "rax");
  EXPECT_FALSE(function(Type::VoidType(), {}, false, platform->GetDefaultCallingConvention())
                   ->GetReturnValue()
                   .location.IsValid());
}

TEST(FunctionTypes, EqualityComparesParametersAndConventions) {
  Ref<Platform> linux64 = Platform::GetByName("linux-x86_64");
  Ref<Platform> win64 = Platform::GetByName("windows-x86_64");
  ASSERT_TRUE(linux64 && win64);
  auto make = [](const Ref<Platform>& p, const std::string& name) {
    return function(i32(), {{name, i32()}}, false, p->GetDefaultCallingConvention());
  };
  EXPECT_TRUE(*make(linux64, "a") == *make(linux64, "a"));
  EXPECT_FALSE(*make(linux64, "a") == *make(linux64, "b"));
  EXPECT_FALSE(*make(linux64, "a") == *make(win64, "a"));
}

TEST(PointerTypes, TakeTheirWidthFromTheArchitecture) {
  for (auto [name, width] : {std::pair{"x86", 4u}, std::pair{"x86_64", 8u}, std::pair{"aarch64", 8u},
                             std::pair{"armv7", 4u}}) {
    Ref<Architecture> arch = Architecture::GetByName(name);
    ASSERT_TRUE(arch) << name;
    Ref<Type> p = Type::PointerType(arch, Confidence<Ref<Type>>(Type::VoidType(), 255));
    EXPECT_EQ(p->GetWidth(), width) << name;
    EXPECT_EQ(p->GetString(), "void*");
    EXPECT_EQ(p->IsConst().GetConfidence(), 0);
  }
  Ref<Architecture> x86 = Architecture::GetByName("x86");
  EnumerationBuilder e;
  e.AddMember("A");
  EXPECT_EQ(Type::EnumerationType(x86, e.Finalize())->GetWidth(), 4u);
}

}  // namespace
}  // namespace host_types_test
