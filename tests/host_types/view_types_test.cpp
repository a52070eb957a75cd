// Types defined in a view: registered names, lookups by name, id and reference, replacement,
// removal and the ordered list.
#include <gtest/gtest.h>

#include <regex>

#include "test_helpers.h"

namespace host_types_test {
namespace {

Ref<Type> point_struct() {
  StructureBuilder b;
  b.AddMember(Confidence<Ref<Type>>(i32(), 200), "x");
  b.AddMember(Confidence<Ref<Type>>(i32(), 255), "y");
  return Type::StructureType(b.Finalize());
}

// The type a named reference leads to, following references through the view.
Ref<Type> resolve(const TestView& view, Ref<Type> type, int max_steps = 8) {
  while (type && type->GetClass() == NamedTypeReferenceClass && max_steps-- > 0)
    type = view->GetTypeByRef(type->GetNamedTypeReference());
  return type;
}

TEST(AutoTypeIds, AreDeterministicNameBasedIds) {
  std::string a = Type::GenerateAutoTypeId("zuvo", QualifiedName("ZUVO_X"));
  EXPECT_EQ(a, Type::GenerateAutoTypeId("zuvo", QualifiedName("ZUVO_X")));
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << a;
  EXPECT_NE(a, Type::GenerateAutoTypeId("zuvo-pe", QualifiedName("ZUVO_X")));
  EXPECT_NE(a, Type::GenerateAutoTypeId("zuvo", QualifiedName("ZUVO_Y")));
  // Splitting the same characters differently is a different name.
  EXPECT_NE(Type::GenerateAutoTypeId("zuvo", QualifiedName(std::vector<std::string>{"a", "b"})),
            Type::GenerateAutoTypeId("zuvo", QualifiedName("ab")));
  EXPECT_NE(Type::GenerateAutoTypeId("zuv", QualifiedName("oX")), Type::GenerateAutoTypeId("zuvo", QualifiedName("X")));
  // The empty name has an id too.
  EXPECT_EQ(Type::GenerateAutoTypeId("zuvo", QualifiedName()).size(), 36u);
}

TEST(ViewTypes, DefinedTypeCarriesItsRegisteredName) {
  TestView view;
  Ref<Type> t = point_struct();
  std::string id = Type::GenerateAutoTypeId("zuvo", QualifiedName("Point"));
  QualifiedName registered = view->DefineType(id, QualifiedName("Point"), t);
  EXPECT_EQ(registered.GetString(), "Point");

  Ref<Type> by_name = view->GetTypeByName(QualifiedName("Point"));
  ASSERT_TRUE(by_name);
  EXPECT_EQ(by_name->GetTypeName().GetString(), "Point");
  EXPECT_EQ(by_name->GetStructureName().GetString(), "Point");
  EXPECT_EQ(by_name->GetString(), "struct Point");
  BNQualifiedName c_name = BNTypeGetTypeName(by_name->GetObject());
  EXPECT_EQ(QualifiedName::FromAPIObject(&c_name).GetString(), "Point");
  // The caller's own type stays as it was: anonymous.
  EXPECT_TRUE(t->GetTypeName().IsEmpty());
  EXPECT_EQ(t->GetString(), "struct { int32_t x; int32_t y; }");
  // Everything but the name is the same value, confidences included.
  auto members = by_name->GetStructure()->GetMembers();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].typeConfidence, 200);
  EXPECT_EQ(members[1].typeConfidence, 255);

  Ref<Type> by_id = view->GetTypeById(id);
  ASSERT_TRUE(by_id);
  EXPECT_TRUE(*by_id == *by_name);
  EXPECT_EQ(view->GetTypeId(QualifiedName("Point")), id);
  EXPECT_EQ(view->GetTypeNameById(id).GetString(), "Point");
  EXPECT_TRUE(view->IsTypeAutoDefined(QualifiedName("Point")));

  // Types other than structures and enumerations keep their text but still carry the name.
  view->DefineType("rva", QualifiedName("RVA"), Type::IntegerType(4, Confidence<bool>(false, 255), "RVA"));
  Ref<Type> rva = view->GetTypeByName(QualifiedName("RVA"));
  ASSERT_TRUE(rva);
  EXPECT_EQ(rva->GetString(), "RVA");
  EXPECT_EQ(rva->GetTypeName().GetString(), "RVA");
  EXPECT_EQ(rva->IsSigned().GetConfidence(), 255);
}

TEST(ViewTypes, UnknownNamesAndIdsGiveNull) {
  TestView view;
  EXPECT_FALSE(view->GetTypeByName(QualifiedName("nothing")));
  EXPECT_FALSE(view->GetTypeById("nothing"));
  EXPECT_EQ(view->GetTypeId(QualifiedName("nothing")), "");
  EXPECT_TRUE(view->GetTypeNameById("nothing").IsEmpty());
  EXPECT_TRUE(view->GetTypes().empty());
}

TEST(ViewTypes, RedefiningAnIdReplacesItsNameAndType) {
  TestView view;
  view->DefineType("id1", QualifiedName("Old"), i32());
  view->DefineType("id1", QualifiedName("New"), u16());
  EXPECT_FALSE(view->GetTypeByName(QualifiedName("Old")));
  Ref<Type> t = view->GetTypeById("id1");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetString(), "uint16_t");
  EXPECT_EQ(t->GetTypeName().GetString(), "New");
  EXPECT_EQ(view->GetTypes().size(), 1u);
}

TEST(ViewTypes, ANameBelongsToOneIdAtATime) {
  TestView view;
  view->DefineType("first", QualifiedName("Shared"), i32());
  view->DefineType("second", QualifiedName("Shared"), u16());
  EXPECT_FALSE(view->GetTypeById("first"));
  ASSERT_TRUE(view->GetTypeByName(QualifiedName("Shared")));
  EXPECT_EQ(view->GetTypeByName(QualifiedName("Shared"))->GetString(), "uint16_t");
  EXPECT_EQ(view->GetTypeId(QualifiedName("Shared")), "second");
}

TEST(ViewTypes, UndefineRemovesByIdAndUserTypesByName) {
  TestView view;
  view->DefineType("a", QualifiedName("A"), i32());
  view->DefineUserType(QualifiedName("U"), u16());
  EXPECT_FALSE(view->IsTypeAutoDefined(QualifiedName("U")));
  EXPECT_FALSE(view->GetTypeId(QualifiedName("U")).empty());

  view->UndefineType("a");
  EXPECT_FALSE(view->GetTypeByName(QualifiedName("A")));
  EXPECT_FALSE(view->GetTypeById("a"));
  view->UndefineType("a");  // again: nothing to do

  view->UndefineUserType(QualifiedName("U"));
  EXPECT_FALSE(view->GetTypeByName(QualifiedName("U")));
  EXPECT_TRUE(view->GetTypes().empty());
}

TEST(ViewTypes, UserRedefinitionKeepsTheIdThatReferencesUse) {
  TestView view;
  view->DefineType("auto-id", QualifiedName("T"), i32());
  Ref<Type> ref = Type::NamedType("auto-id", QualifiedName("T"), i32());
  view->DefineUserType(QualifiedName("T"), u16());
  EXPECT_EQ(view->GetTypeId(QualifiedName("T")), "auto-id");
  EXPECT_FALSE(view->IsTypeAutoDefined(QualifiedName("T")));
  Ref<Type> resolved = resolve(view, ref);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->GetString(), "uint16_t");
}

TEST(ViewTypes, ChainsOfNamedReferencesEndAtTheStructure) {
  // A structure under "_ZUVO_X", its alias "ZUVO_X" naming it by id, and an alias of the alias
  // "ZUVO_Y" naming the first alias by name only.
  TestView view;
  QualifiedName struct_name("_ZUVO_X"), alias_name("ZUVO_X"), alias2_name("ZUVO_Y");
  std::string struct_id = Type::GenerateAutoTypeId("zuvo-pe", struct_name);
  view->DefineType(struct_id, struct_name, point_struct());

  NamedTypeReferenceBuilder rb(UnknownNamedTypeClass, "", QualifiedName());
  rb.SetTypeId(struct_id);
  rb.SetName(struct_name);
  Ref<NamedTypeReference> ref = rb.Finalize();
  Ref<Type> alias = Type::NamedType(ref, 0, 1, Confidence<bool>(false, 0), Confidence<bool>(false, 0));
  view->DefineType(Type::GenerateAutoTypeId("zuvo-pe", alias_name), alias_name, alias);

  Ref<Type> alias2 = Type::NamedType(Ref<NamedTypeReference>(new NamedTypeReference(TypedefNamedTypeClass, "", alias_name)), 0, 1);
  view->DefineType(Type::GenerateAutoTypeId("zuvo-pe", alias2_name), alias2_name, alias2);

  Ref<Type> found = view->GetTypeByName(alias_name);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetClass(), NamedTypeReferenceClass);
  EXPECT_EQ(found->GetString(), "_ZUVO_X");
  EXPECT_EQ(found->GetTypeName().GetString(), "ZUVO_X");
  EXPECT_EQ(found->GetStructureName().GetString(), "_ZUVO_X");
  EXPECT_EQ(found->GetNamedTypeReference()->GetTypeId(), struct_id);
  EXPECT_EQ(found->GetNamedTypeReference()->GetName().GetString(), "_ZUVO_X");

  for (const QualifiedName& start : {alias_name, alias2_name}) {
    Ref<Type> end = resolve(view, view->GetTypeByName(start));
    ASSERT_TRUE(end) << start.GetString();
    EXPECT_EQ(end->GetClass(), StructureTypeClass);
    EXPECT_EQ(end->GetString(), "struct _ZUVO_X");
    ASSERT_TRUE(end->GetStructure());
    EXPECT_EQ(end->GetStructure()->GetMembers()[0].typeConfidence, 200);
  }
}

TEST(ViewTypes, ReferencesResolveByIdBeforeName) {
  TestView view;
  view->DefineType("id-a", QualifiedName("A"), i32());
  view->DefineType("id-b", QualifiedName("B"), u16());
  auto lookup = [&](const std::string& id, const std::string& name) {
    Ref<NamedTypeReference> ref = new NamedTypeReference(TypedefNamedTypeClass, id, QualifiedName(name));
    return view->GetTypeByRef(ref);
  };
  ASSERT_TRUE(lookup("id-a", "B"));
  EXPECT_EQ(lookup("id-a", "B")->GetString(), "int32_t");
  ASSERT_TRUE(lookup("stale-id", "B"));
  EXPECT_EQ(lookup("stale-id", "B")->GetString(), "uint16_t");
  EXPECT_FALSE(lookup("stale-id", "C"));
  EXPECT_FALSE(lookup("", ""));
  EXPECT_EQ(BNGetAnalysisTypeByRef(view->GetObject(), nullptr), nullptr);
}

TEST(ViewTypes, TypeListIsOrderedByQualifiedName) {
  TestView view;
  std::vector<QualifiedName> names = {QualifiedName("b"), QualifiedName(std::vector<std::string>{"a", "z"}),
                                      QualifiedName("a"), QualifiedName("C"), QualifiedName("_a")};
  for (const auto& n : names) view->DefineType(Type::GenerateAutoTypeId("t", n), n, i32());
  std::vector<std::string> listed;
  for (const auto& [name, type] : view->GetTypes()) {
    listed.push_back(name.GetString());
    ASSERT_TRUE(type);
    EXPECT_EQ(type->GetTypeName(), name);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"C", "_a", "a", "a::z", "b"}));

  // The C list gives the same order.
  size_t count = 0;
  BNQualifiedNameAndType* list = BNGetAnalysisTypeList(view->GetObject(), &count);
  ASSERT_EQ(count, listed.size());
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(QualifiedName(&list[i].name).GetString(), listed[i]);
  BNFreeTypeList(list, count);
}

// The order is the components' bytes, one component after the other, a name that is a prefix
// of another first: names alike in their first bytes, a non-ASCII name and nested names.
TEST(ViewTypes, TypeListOrdersNamesByTheirBytesAndFollowsChanges) {
  TestView view;
  const std::vector<std::vector<std::string>> defined = {
      {"type_with_a_long_common_prefix_b"}, {"\xc3\xa9t\xc3\xa9"}, {"type_with_a_long_common_prefix"},
      {"ns", "inner"}, {"zeta"}, {"type_with_a_long_common_prefix_a"}, {"ns"}, {"ns", "a"}, {"type_with_a_long_common_prefiy"}};
  for (const auto& components : defined) {
    const QualifiedName name(components);
    view->DefineType(Type::GenerateAutoTypeId("t", name), name, i32());
  }
  const auto listed = [&] {
    std::vector<std::string> texts;
    for (const auto& [name, type] : view->GetTypes()) texts.push_back(name.GetString());
    return texts;
  };
  EXPECT_EQ(listed(), (std::vector<std::string>{"ns", "ns::a", "ns::inner", "type_with_a_long_common_prefix",
                                                "type_with_a_long_common_prefix_a", "type_with_a_long_common_prefix_b",
                                                "type_with_a_long_common_prefiy", "zeta", "\xc3\xa9t\xc3\xa9"}));

  // A renamed type moves to its new place; a removed one leaves the list.
  view->DefineType(Type::GenerateAutoTypeId("t", QualifiedName("zeta")), QualifiedName("alpha"), u16());
  view->UndefineType(Type::GenerateAutoTypeId("t", QualifiedName(std::vector<std::string>{"ns", "a"})));
  EXPECT_EQ(listed(), (std::vector<std::string>{"alpha", "ns", "ns::inner", "type_with_a_long_common_prefix",
                                                "type_with_a_long_common_prefix_a", "type_with_a_long_common_prefix_b",
                                                "type_with_a_long_common_prefiy", "\xc3\xa9t\xc3\xa9"}));
}

TEST(ViewTypes, StoredTypesOutliveTheCallersReferences) {
  TestView view;
  {
    StructureBuilder b;
    b.AddMember(ptr(u32()), "p");
    view->DefineType("s", QualifiedName("S"), Type::StructureType(b.Finalize()));
  }
  Ref<Type> t = view->GetTypeByName(QualifiedName("S"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetStructure()->GetMembers()[0].type->GetString(), "uint32_t*");
}

}  // namespace
}  // namespace host_types_test
