// Type texts: every class of type, qualifiers, names and the shapes of pointers.
#include <gtest/gtest.h>

#include "test_helpers.h"

namespace host_types_test {
namespace {

struct TextCase {
  const char* what;
  Ref<Type> type;
  std::string expected;
};

void expect_texts(const std::vector<TextCase>& cases) {
  for (const auto& c : cases) {
    ASSERT_TRUE(c.type) << c.what;
    EXPECT_EQ(c.type->GetString(), c.expected) << c.what;
  }
}

TEST(TypeString, ScalarsUseAlternateNameElseGeneratedName) {
  expect_texts({
      {"void", Type::VoidType(), "void"},
      {"bool", Type::BoolType(), "bool"},
      {"signed byte", Type::IntegerType(1, true), "char"},
      {"unsigned byte", Type::IntegerType(1, false), "uint8_t"},
      {"int16", Type::IntegerType(2, true), "int16_t"},
      {"uint32", Type::IntegerType(4, false), "uint32_t"},
      {"int64", Type::IntegerType(8, true), "int64_t"},
      {"uint128", Type::IntegerType(16, false), "uint128_t"},
      {"alternate name wins", Type::IntegerType(4, false, "RVA"), "RVA"},
      {"sleb128 byte", Type::IntegerType(1, false, "sleb128"), "sleb128"},
      {"float", Type::FloatType(4), "float"},
      {"double", Type::FloatType(8), "double"},
      {"long double", Type::FloatType(10), "long double"},
      {"half", Type::FloatType(2), "float16"},
      {"quad", Type::FloatType(16), "float128"},
      {"float alternate", Type::FloatType(8, "float64_t"), "float64_t"},
      {"wchar16", Type::WideCharType(2), "wchar16"},
      {"wchar32", Type::WideCharType(4), "wchar32"},
      {"wchar alternate", Type::WideCharType(4, "wchar_t"), "wchar_t"},
      {"varargs", Type::VarArgsType(), "..."},
  });
}

TEST(TypeString, QualifiersComeBeforeTheTextExceptForPointers) {
  Confidence<bool> yes(true, 255), no(false, 0);
  expect_texts({
      {"const int", i32()->WithQualifiers(yes, no), "const int32_t"},
      {"volatile int", i32()->WithQualifiers(no, yes), "volatile int32_t"},
      {"const volatile", i32()->WithQualifiers(yes, yes), "const volatile int32_t"},
      {"pointer to const char", ptr(chr()->WithQualifiers(yes, no)), "const char*"},
      {"const pointer", ptr(chr(), true), "char* const"},
      {"const pointer to const", ptr(chr()->WithQualifiers(yes, no), true), "const char* const"},
      {"volatile pointer",
       Type::PointerType(size_t{8}, Confidence<Ref<Type>>(i32(), 255), no, yes), "int32_t* volatile"},
      {"const named reference", named_ref(StructNamedTypeClass, QualifiedName("foo"))->WithQualifiers(yes, no),
       "const struct foo"},
  });
}

TEST(TypeString, PointersReferencesAndArrays) {
  expect_texts({
      {"pointer", ptr(i32()), "int32_t*"},
      {"pointer to pointer", ptr(ptr(chr())), "char**"},
      {"const pointer to pointer", ptr(ptr(chr(), true)), "char* const*"},
      {"pointer to void", ptr(Type::VoidType()), "void*"},
      {"reference",
       Type::PointerType(size_t{8}, Confidence<Ref<Type>>(i32(), 255), Confidence<bool>(false, 0),
                         Confidence<bool>(false, 0), ReferenceReferenceType),
       "int32_t&"},
      {"rvalue reference",
       Type::PointerType(size_t{8}, Confidence<Ref<Type>>(i32(), 255), Confidence<bool>(false, 0),
                         Confidence<bool>(false, 0), RValueReferenceType),
       "int32_t&&"},
      {"array", Type::ArrayType(i32(), 4), "int32_t[4]"},
      {"array of pointers", Type::ArrayType(ptr(chr()), 8), "char*[8]"},
      {"array of arrays", Type::ArrayType(Type::ArrayType(u16(), 3), 2), "uint16_t[3][2]"},
      {"pointer to array", ptr(Type::ArrayType(i32(), 4)), "int32_t[4]*"},
  });
}

TEST(TypeString, NamedReferencesCarryTheKeywordOfTheirClass) {
  QualifiedName scoped(std::vector<std::string>{"ns", "Thing"});
  expect_texts({
      {"unknown", named_ref(UnknownNamedTypeClass, QualifiedName("Thing")), "Thing"},
      {"typedef", named_ref(TypedefNamedTypeClass, QualifiedName("size_t")), "size_t"},
      {"class", named_ref(ClassNamedTypeClass, QualifiedName("Thing")), "class Thing"},
      {"struct", named_ref(StructNamedTypeClass, QualifiedName("Thing")), "struct Thing"},
      {"union", named_ref(UnionNamedTypeClass, QualifiedName("Thing")), "union Thing"},
      {"enum", named_ref(EnumNamedTypeClass, QualifiedName("Thing")), "enum Thing"},
      {"qualified", named_ref(StructNamedTypeClass, scoped), "struct ns::Thing"},
      {"pointer to reference", ptr(named_ref(TypedefNamedTypeClass, QualifiedName("JNIEnv"))), "JNIEnv*"},
  });
}

TEST(TypeString, BackticksEscapeNamesThatAreNotIdentifiers) {
  Ref<Type> t = named_ref(StructNamedTypeClass, QualifiedName(std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(t->GetString(nullptr, BackticksTokenEscapingType), "struct `a b`::c");
  EXPECT_EQ(t->GetString(nullptr, NoTokenEscapingType), "struct a b::c");
}

Ref<Type> anonymous_struct(bool packed) {
  StructureBuilder b;
  b.SetPacked(packed);
  b.AddMember(chr(), "a");
  b.AddMember(i32(), "b");
  return Type::StructureType(b.Finalize());
}

TEST(TypeString, AnonymousStructuresListTheirMembers) {
  StructureBuilder plain;
  plain.AddMember(i32(), "x");
  plain.AddMember(i32(), "y");
  EXPECT_EQ(Type::StructureType(plain.Finalize())->GetString(), "struct { int32_t x; int32_t y; }");

  StructureBuilder u(UnionStructureType);
  u.AddMember(i32(), "i");
  u.AddMember(Type::FloatType(4), "f");
  EXPECT_EQ(Type::StructureType(u.Finalize())->GetString(), "union { int32_t i; float f; }");

  StructureBuilder bits(StructStructureType, true);
  bits.AddMemberAtBitOffset(u32(), "lo", 0, 2);
  bits.AddMemberAtBitOffset(u32(), "hi", 2, 30);
  EXPECT_EQ(Type::StructureType(bits.Finalize())->GetString(),
            "struct { uint32_t lo : 2; uint32_t hi : 30; } __packed");
}

TEST(TypeString, DifferentAnonymousStructuresNeverShareAText) {
  std::vector<Ref<Type>> types = {anonymous_struct(false), anonymous_struct(true)};

  StructureBuilder gap;
  gap.AddMember(chr(), "a");
  gap.AddMemberAtOffset(i32(), "b", 8);
  types.push_back(Type::StructureType(gap.Finalize()));

  StructureBuilder wide;
  wide.AddMember(chr(), "a");
  wide.AddMember(i32(), "b");
  wide.SetWidth(16);
  types.push_back(Type::StructureType(wide.Finalize()));

  StructureBuilder bit_moved(StructStructureType, true);
  bit_moved.AddMemberAtBitOffset(u32(), "a", 0, 2);
  bit_moved.AddMemberAtBitOffset(u32(), "b", 3, 29);
  types.push_back(Type::StructureType(bit_moved.Finalize()));

  StructureBuilder as_union(UnionStructureType);
  as_union.AddMember(chr(), "a");
  as_union.AddMember(i32(), "b");
  types.push_back(Type::StructureType(as_union.Finalize()));

  for (size_t i = 0; i < types.size(); ++i)
    for (size_t j = i + 1; j < types.size(); ++j)
      EXPECT_NE(types[i]->GetString(), types[j]->GetString()) << i << " vs " << j << ": " << types[i]->GetString();
  // The same layout built twice has the same text.
  EXPECT_EQ(anonymous_struct(false)->GetString(), types[0]->GetString());
}

TEST(TypeString, AnonymousEnumerationsListTheirMembers) {
  EnumerationBuilder b;
  b.AddMember("A");
  b.AddMemberWithValue("B", 5);
  b.AddMember("C");
  Ref<Enumeration> e = b.Finalize();
  EXPECT_EQ(enum_type(e, 4, false)->GetString(), "enum { A = 0x0, B = 0x5, C = 0x6 } __base(uint32_t)");
  EXPECT_EQ(enum_type(e, 2, true)->GetString(), "enum { A = 0x0, B = 0x5, C = 0x6 } __base(int16_t)");

  EnumerationBuilder neg;
  neg.AddMemberWithValue("M", static_cast<uint64_t>(-1));
  EXPECT_EQ(enum_type(neg.Finalize(), 4, true)->GetString(), "enum { M = -0x1 } __base(int32_t)");
}

TEST(TypeString, DefinedStructuresAndEnumerationsPrintTheirRegisteredName) {
  TestView view;
  for (auto [variant, keyword] : {std::pair{StructStructureType, "struct"}, std::pair{UnionStructureType, "union"},
                                  std::pair{ClassStructureType, "class"}}) {
    StructureBuilder b(variant);
    b.AddMember(i32(), "x");
    std::string name = std::string("Named_") + keyword;
    view->DefineType(Type::GenerateAutoTypeId("test", QualifiedName(name)), QualifiedName(name),
                     Type::StructureType(b.Finalize()));
    Ref<Type> defined = view->GetTypeByName(QualifiedName(name));
    ASSERT_TRUE(defined);
    EXPECT_EQ(defined->GetString(), std::string(keyword) + " " + name);
    EXPECT_EQ(ptr(defined)->GetString(), std::string(keyword) + " " + name + "*");
  }

  EnumerationBuilder e;
  e.AddMember("RED");
  view->DefineType("color-id", QualifiedName(std::vector<std::string>{"gfx", "Color"}),
                   enum_type(e.Finalize(), 4, false));
  Ref<Type> color = view->GetTypeById("color-id");
  ASSERT_TRUE(color);
  EXPECT_EQ(color->GetString(), "enum gfx::Color");
}

}  // namespace
}  // namespace host_types_test
