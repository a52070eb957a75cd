// Structure layout: appending, alignment, packing, bit fields and overwriting, as the PE tables
// and the C type parser lay structures out.
#include <gtest/gtest.h>

#include "test_helpers.h"

namespace host_types_test {
namespace {

struct Placement {
  std::string name;
  uint64_t offset;
  uint8_t bit_position;
  uint8_t bit_width;
};

void expect_members(const std::vector<StructureMember>& members, const std::vector<Placement>& expected) {
  ASSERT_EQ(members.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(members[i].name, expected[i].name) << i;
    EXPECT_EQ(members[i].offset, expected[i].offset) << expected[i].name;
    EXPECT_EQ(members[i].bitPosition, expected[i].bit_position) << expected[i].name;
    EXPECT_EQ(members[i].bitWidth, expected[i].bit_width) << expected[i].name;
  }
}

struct BitField {
  const char* name;
  uint64_t bit_offset;
  uint8_t bit_width;
};

Ref<Structure> packed_bit_fields(const std::vector<BitField>& fields) {
  StructureBuilder b(BNCreateStructureBuilder());
  BNSetStructureBuilderPacked(b.GetObject(), true);
  for (const auto& f : fields) b.AddMemberAtBitOffset(Confidence<Ref<Type>>(u32(), 255), f.name, f.bit_offset, f.bit_width, true);
  return b.Finalize();
}

TEST(StructureLayout, Arm64UnwindHeaderFillsOneWord) {
  Ref<Structure> s = packed_bit_fields({{"FunctionLength", 0, 18},
                                        {"Version", 18, 2},
                                        {"ExceptionDataPresent", 20, 1},
                                        {"EpilogInHeader", 21, 1},
                                        {"EpilogCount", 22, 5},
                                        {"CodeWords", 27, 5}});
  expect_members(s->GetMembers(), {{"FunctionLength", 0, 0, 18},
                                   {"Version", 2, 2, 2},
                                   {"ExceptionDataPresent", 2, 4, 1},
                                   {"EpilogInHeader", 2, 5, 1},
                                   {"EpilogCount", 2, 6, 5},
                                   {"CodeWords", 3, 3, 5}});
  EXPECT_EQ(s->GetWidth(), 4u);
  EXPECT_TRUE(s->IsPacked());
  EXPECT_EQ(s->GetAlignment(), 1u);
  for (const auto& m : s->GetMembers()) {
    EXPECT_EQ(m.type->GetString(), "uint32_t");
    EXPECT_EQ(m.typeConfidence, 255);
  }
}

TEST(StructureLayout, ExtendedHeaderFillsOneWord) {
  Ref<Structure> s =
      packed_bit_fields({{"ExtendedEpilogCount", 0, 16}, {"ExtendedCodeWords", 16, 8}, {"Reserved", 24, 8}});
  expect_members(s->GetMembers(),
                 {{"ExtendedEpilogCount", 0, 0, 16}, {"ExtendedCodeWords", 2, 0, 8}, {"Reserved", 3, 0, 8}});
  EXPECT_EQ(s->GetWidth(), 4u);
}

TEST(StructureLayout, CodeRangeAppendsAfterItsBitFields) {
  StructureBuilder b;
  b.SetPacked(true);
  b.AddMemberAtBitOffset(u32(), "Type", 0, 2, true);
  b.AddMemberAtBitOffset(u32(), "RVA", 2, 30, true);
  b.AddMember(u32(), "Length");
  Ref<Structure> s = b.Finalize();
  expect_members(s->GetMembers(), {{"Type", 0, 0, 2}, {"RVA", 0, 2, 30}, {"Length", 4, 0, 0}});
  EXPECT_EQ(s->GetWidth(), 8u);
  EXPECT_EQ(Type::StructureType(s)->GetWidth(), 8u);
}

TEST(StructureLayout, AppendAlignsUnlessPacked) {
  for (bool packed : {false, true}) {
    StructureBuilder b;
    b.SetPacked(packed);
    b.AddMember(chr(), "a");
    b.AddMember(i32(), "b");
    b.AddMember(u16(), "c");
    b.AddMember(Type::IntegerType(8, false), "d");
    Ref<Structure> s = b.Finalize();
    if (packed) {
      expect_members(s->GetMembers(), {{"a", 0, 0, 0}, {"b", 1, 0, 0}, {"c", 5, 0, 0}, {"d", 7, 0, 0}});
      EXPECT_EQ(s->GetWidth(), 15u);
      EXPECT_EQ(s->GetAlignment(), 1u);
    } else {
      expect_members(s->GetMembers(), {{"a", 0, 0, 0}, {"b", 4, 0, 0}, {"c", 8, 0, 0}, {"d", 16, 0, 0}});
      EXPECT_EQ(s->GetWidth(), 24u);
      EXPECT_EQ(s->GetAlignment(), 8u);
    }
    EXPECT_EQ(s->IsPacked(), packed);
  }
}

TEST(StructureLayout, NestedPackedStructuresAppendByTheirWidth) {
  Ref<Type> header = Type::StructureType(packed_bit_fields({{"FunctionLength", 0, 18}, {"CodeWords", 27, 5}}));
  Ref<Type> extended = Type::StructureType(packed_bit_fields({{"ExtendedEpilogCount", 0, 16}, {"Reserved", 24, 8}}));
  StructureBuilder b;
  b.AddMember(header, "base");
  b.AddMember(extended, "extension");
  Ref<Structure> s = b.Finalize();
  expect_members(s->GetMembers(), {{"base", 0, 0, 0}, {"extension", 4, 0, 0}});
  EXPECT_EQ(s->GetWidth(), 8u);
  EXPECT_FALSE(s->IsPacked());
}

TEST(StructureLayout, UnionMembersShareOffsetZero) {
  StructureBuilder b(UnionStructureType);
  b.AddMember(chr(), "c");
  b.AddMember(Type::IntegerType(8, true), "q");
  b.AddMember(u16(), "h");
  Ref<Structure> s = b.Finalize();
  expect_members(s->GetMembers(), {{"c", 0, 0, 0}, {"q", 0, 0, 0}, {"h", 0, 0, 0}});
  EXPECT_EQ(s->GetWidth(), 8u);
  EXPECT_EQ(s->GetStructureType(), UnionStructureType);
  EXPECT_EQ(BNGetStructureType(s->GetObject()), 2);
}

TEST(StructureLayout, OverwriteRemovesOnlyOverlappingMembers) {
  auto build = [](bool overwrite) {
    StructureBuilder b;
    b.AddMember(u32(), "a");                      // bytes 0..3
    b.AddMember(u32(), "b");                      // bytes 4..7
    b.AddMemberAtBitOffset(u32(), "bits", 64, 4);  // bits 64..67
    b.AddMemberAtBitOffset(u32(), "more", 68, 4);  // bits 68..71
    b.AddMemberAtOffset(u16(), "c", 2, overwrite);  // bytes 2..3: overlaps a only
    b.AddMemberAtBitOffset(u32(), "mid", 66, 4, overwrite);  // bits 66..69: both bit fields
    return b.Finalize();
  };
  expect_members(build(true)->GetMembers(), {{"c", 2, 0, 0}, {"b", 4, 0, 0}, {"mid", 8, 2, 4}});
  expect_members(build(false)->GetMembers(), {{"a", 0, 0, 0},
                                              {"c", 2, 0, 0},
                                              {"b", 4, 0, 0},
                                              {"bits", 8, 0, 4},
                                              {"mid", 8, 2, 4},
                                              {"more", 8, 4, 4}});
}

TEST(StructureLayout, WidthIsTheLargestMemberEndUnlessSetLarger) {
  StructureBuilder b;
  b.AddMemberAtOffset(u32(), "late", 12);
  b.AddMemberAtOffset(u16(), "early", 0);
  EXPECT_EQ(b.GetWidth(), 16u);
  expect_members(b.GetMembers(), {{"early", 0, 0, 0}, {"late", 12, 0, 0}});
  b.SetWidth(32);
  b.AddMemberAtOffset(chr(), "inside", 20);
  Ref<Structure> s = b.Finalize();
  EXPECT_EQ(s->GetWidth(), 32u);
  // Appending continues after the set width.
  StructureBuilder more(s);
  more.AddMember(chr(), "tail");
  EXPECT_EQ(more.GetMembers().back().offset, 32u);
}

TEST(StructureLayout, FinishedStructuresDoNotChangeWithTheirBuilder) {
  StructureBuilder b;
  b.AddMember(u32(), "a");
  Ref<Structure> first = b.Finalize();
  b.AddMember(u32(), "b");
  b.SetPacked(true);
  EXPECT_EQ(first->GetMembers().size(), 1u);
  EXPECT_EQ(first->GetWidth(), 4u);
  EXPECT_FALSE(first->IsPacked());
  EXPECT_EQ(b.Finalize()->GetMembers().size(), 2u);
}

TEST(StructureLayout, MemberRecordsKeepConfidenceAccessAndScope) {
  StructureBuilder b;
  b.AddMember(Confidence<Ref<Type>>(i32(), 7), "guess", PrivateAccess, StaticScope);
  b.AddMember(Confidence<Ref<Type>>(i32(), 255), "sure");
  auto members = b.Finalize()->GetMembers();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].typeConfidence, 7);
  EXPECT_EQ(members[0].access, PrivateAccess);
  EXPECT_EQ(members[0].scope, StaticScope);
  EXPECT_EQ(members[1].typeConfidence, 255);
  EXPECT_EQ(members[1].access, NoAccess);
  EXPECT_EQ(members[1].scope, NoScope);
}

TEST(StructureLayout, StructureTypeReportsClassWidthAndAlignment) {
  StructureBuilder b;
  b.AddMember(chr(), "a");
  b.AddMember(Type::IntegerType(8, false), "b");
  Ref<Structure> s = b.Finalize();
  Ref<Type> t = Type::StructureType(s);
  EXPECT_EQ(t->GetClass(), StructureTypeClass);
  EXPECT_EQ(BNGetTypeClass(t->GetObject()), 4);
  EXPECT_EQ(t->GetWidth(), 16u);
  EXPECT_EQ(t->GetAlignment(), 8u);
  ASSERT_TRUE(t->GetStructure());
  EXPECT_EQ(t->GetStructure()->GetObject(), s->GetObject());
  EXPECT_FALSE(i32()->GetStructure());
}

TEST(Enumerations, MembersKeepOrderAndValues) {
  EnumerationBuilder b;
  b.AddMemberWithValue("IMAGE_GUARD_CF_INSTRUMENTED", 0x100);
  b.AddMemberWithValue("IMAGE_GUARD_MEMCPY_PRESENT", 0x2000000);
  b.AddMember("NEXT");
  Ref<Enumeration> e = b.Finalize();
  auto members = e->GetMembers();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].name, "IMAGE_GUARD_CF_INSTRUMENTED");
  EXPECT_EQ(members[0].value, 0x100u);
  EXPECT_FALSE(members[0].isDefault);
  EXPECT_EQ(members[2].value, 0x2000001u);
  EXPECT_TRUE(members[2].isDefault);

  Ref<Type> t = enum_type(e, 4, false);
  EXPECT_EQ(t->GetClass(), EnumerationTypeClass);
  EXPECT_EQ(t->GetWidth(), 4u);
  EXPECT_EQ(t->IsSigned().GetValue(), false);
  EXPECT_EQ(t->IsSigned().GetConfidence(), 255);
  EXPECT_EQ(t->GetEnumeration()->GetObject(), e->GetObject());
}

TEST(TypeEquality, DeepValueEqualityIncludesConfidences) {
  auto build = [](uint8_t conf) {
    StructureBuilder b;
    b.AddMember(Confidence<Ref<Type>>(ptr(u32()), conf), "p");
    return Type::StructureType(b.Finalize());
  };
  EXPECT_TRUE(*build(255) == *build(255));
  EXPECT_FALSE(*build(255) == *build(200));
  EXPECT_TRUE(*Type::IntegerType(4, true) == *Type::IntegerType(4, true));
  EXPECT_FALSE(*Type::IntegerType(4, true) == *Type::IntegerType(4, false));
  EXPECT_FALSE(*Type::IntegerType(4, true) == *Type::IntegerType(4, Confidence<bool>(true, 3)));
  EXPECT_FALSE(*Type::IntegerType(4, true) == *Type::IntegerType(4, true, "int"));
  EXPECT_FALSE(*named_ref(StructNamedTypeClass, QualifiedName("a"), "1") ==
               *named_ref(StructNamedTypeClass, QualifiedName("a"), "2"));
}

TEST(CInterface, NullHandlesAnswerAsVoidAndNeverCrash) {
  EXPECT_EQ(BNGetTypeClass(nullptr), VoidTypeClass);
  EXPECT_EQ(BNGetTypeWidth(nullptr), 0u);
  EXPECT_EQ(BNGetChildType(nullptr).type, nullptr);
  char* text = BNGetTypeString(nullptr, nullptr, NoTokenEscapingType);
  EXPECT_STREQ(text, "void");
  BNFreeString(text);
  size_t count = 99;
  EXPECT_EQ(BNGetStructureMembers(nullptr, &count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(BNCreateStructureType(nullptr), nullptr);
  EXPECT_EQ(BNFinalizeStructureBuilder(nullptr), nullptr);
  BNAddStructureBuilderMember(nullptr, nullptr, "x", NoAccess, NoScope);
  // A member without a type is kept (as nothing), not dereferenced.
  BNStructureBuilder* b = BNCreateStructureBuilder();
  BNAddStructureBuilderMember(b, nullptr, "untyped", NoAccess, NoScope);
  BNStructure* s = BNFinalizeStructureBuilder(b);
  EXPECT_EQ(BNGetStructureWidth(s), 0u);
  BNFreeStructure(s);
  BNFreeStructureBuilder(b);
}

TEST(CInterface, HugeOffsetsSaturateInsteadOfWrapping) {
  StructureBuilder b;
  b.AddMember(u32(), "first");
  b.AddMemberAtOffset(Type::IntegerType(8, false), "far", UINT64_MAX - 2);
  b.AddMemberAtOffset(u32(), "bits", UINT64_MAX / 4, true, NoAccess, NoScope, 3, 7);
  auto members = b.GetMembers();
  ASSERT_EQ(members.size(), 3u);
  // The far members sort after the first one and the width does not wrap to something small.
  EXPECT_EQ(members[0].name, "first");
  EXPECT_EQ(b.GetWidth(), UINT64_MAX / 8);
  b.AddMember(u32(), "after");
  EXPECT_EQ(b.Finalize()->GetMembers().size(), 4u);
}

TEST(CInterface, HugeArraysSaturateTheirWidth) {
  Ref<Type> t = Type::ArrayType(Type::IntegerType(8, false), UINT64_MAX / 4);
  EXPECT_EQ(t->GetWidth(), UINT64_MAX);
  EXPECT_EQ(t->GetElementCount(), UINT64_MAX / 4);
}

}  // namespace
}  // namespace host_types_test
