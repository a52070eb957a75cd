// The PE type table through the host API: every named type builds with the layout the PE
// structures have, is defined once in the view, and is found again instead of being rebuilt.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/pe/type_builder.h"
#include "binaryninjaapi.h"

namespace {

using namespace BinaryNinja;

// A raw view to hold types; its file is closed when the test is done with it.
class RawView {
public:
  // The 64 zero bytes are static, so they outlive every view. Only the view's type store matters
  // to these tests, not its contents.
  RawView() : file_(new FileMetadata()) {
    static const uint8_t bytes[64] = {};
    view_ = new BinaryView(BNCreateRawViewFromData(file_->GetObject(), bytes, sizeof bytes));
  }
  // Copying is deleted so that only one destructor closes the file.
  RawView(const RawView&) = delete;
  RawView& operator=(const RawView&) = delete;
  // Closes the file so each test starts from a fresh view; the Ref members then drop their
  // references.
  ~RawView() { file_->Close(); }
  BinaryView& operator*() const { return *view_; }
  BinaryView* operator->() const { return view_.GetPtr(); }

private:
  Ref<FileMetadata> file_;
  Ref<BinaryView> view_;
};

// One member as the builder must produce it. offset is in bytes, and width is the width of the
// member's type, which for a bit field is the whole 4-byte container.
struct ExpectedMember {
  std::string name;
  uint64_t offset;
  uint8_t bit_position;  // with bit_width 0: a whole member of `width` bytes
  uint8_t bit_width;
  uint64_t width;
  std::string type;  // the member type's text; empty: not compared
};

// One request to TypeBuilder and the structure it must define: its total width in bytes, whether
// it is packed, and its members in order.
struct ExpectedStructure {
  std::string request;
  bool pair;  // "_ZUVO_<name>" with the alias "ZUVO_<name>"; else "ZUVO_<name>" alone
  bool packed;
  uint64_t width;
  std::vector<ExpectedMember> members;
};

// Lays out consecutive 4-byte members, with row i at offset 4 * i. So the third row sits at 8, and
// 20 rows end at 80.
std::vector<ExpectedMember> words(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<ExpectedMember> out;
  for (size_t i = 0; i < rows.size(); ++i) out.push_back({rows[i].first, 4 * i, 0, 0, 4, rows[i].second});
  return out;
}

// The 23 ARM64EC metadata members in order. V1 holds the first 20 (80 bytes), and V2 holds all 23
// (92 bytes).
const std::vector<std::pair<std::string, std::string>> kMetadataRows = {
    {"Version", "uint32_t"},
    {"CodeMap", "RVA"},
    {"CodeMapCount", "uint32_t"},
    {"CodeRangesToEntryPoints", "RVA"},
    {"RedirectionMetadata", "RVA"},
    {"__os_arm64x_dispatch_call_no_redirect", "RVA"},
    {"__os_arm64x_dispatch_ret", "RVA"},
    {"__os_arm64x_dispatch_call", "RVA"},
    {"__os_arm64x_dispatch_icall", "RVA"},
    {"__os_arm64x_dispatch_icall_cfg", "RVA"},
    {"AlternateEntryPoint", "RVA"},
    {"AuxiliaryIAT", "RVA"},
    {"CodeRangesToEntryPointsCount", "uint32_t"},
    {"RedirectionMetadataCount", "uint32_t"},
    {"GetX64InformationFunctionPointer", "RVA"},
    {"SetX64InformationFunctionPointer", "RVA"},
    {"ExtraRFETable", "RVA"},
    {"ExtraRFETableSize", "uint32_t"},
    {"__os_arm64x_dispatch_fptr", "RVA"},
    {"AuxiliaryIATCopy", "RVA"},
    {"AuxDelayloadIAT", "RVA"},
    {"AuxDelayloadIATCopy", "RVA"},
    {"ReservedBitField", "uint32_t"},
};

// The first count rows. count must not exceed the 23 rows, or the range runs past the end.
std::vector<std::pair<std::string, std::string>> metadata_rows(size_t count) {
  return {kMetadataRows.begin(), kMetadataRows.begin() + static_cast<std::ptrdiff_t>(count)};
}

// A bit field of u32 at `bit_offset` bits from the start.
ExpectedMember bits(const std::string& name, unsigned bit_offset, uint8_t width) {
  // Splits the bit offset into a byte offset and a bit position within that byte. For example,
  // bits("EpilogCount", 22, 5) gives offset 2, position 6, width 5.
  return {name, bit_offset / 8, static_cast<uint8_t>(bit_offset % 8), width, 4, "uint32_t"};
}

// Each row is one test instance, named by its request. Pair rows define _ZUVO_<name> plus the
// alias; the others define only ZUVO_<name>. The code-integrity structure is 12 bytes, the width
// the directory's CodeIntegrity member is checked to have.
const std::vector<ExpectedStructure> kStructures = {
    {"IMAGE_LOAD_CONFIG_CODE_INTEGRITY", false, false, 12,
     {{"Flags", 0, 0, 0, 2, "uint16_t"},
      {"Catalog", 2, 0, 0, 2, "uint16_t"},
      {"CatalogOffset", 4, 0, 0, 4, "uint32_t"},
      {"Reserved", 8, 0, 0, 4, "uint32_t"}}},
    {"IMAGE_ARM64EC_METADATA_V1", true, false, 80, words(metadata_rows(20))},
    {"IMAGE_ARM64EC_METADATA_V2", true, false, 92, words(metadata_rows(23))},
    {"IMAGE_ARM64EC_METADATA_CODE_RANGE", true, true, 8,
     {bits("Type", 0, 2), bits("RVA", 2, 30), {"Length", 4, 0, 0, 4, "uint32_t"}}},
    {"IMAGE_ARM64EC_CODE_RANGE_ENTRY_POINT", true, false, 12,
     words({{"StartRva", "RVA"}, {"EndRva", "RVA"}, {"EntryPoint", "RVA"}})},
    {"IMAGE_ARM64EC_METADATA_REDIRECTION", true, false, 8, words({{"From", "RVA"}, {"To", "RVA"}})},
    {"IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY", true, false, 8,
     words({{"BeginAddress", "RVA"}, {"UnwindData", "RVA"}})},
    {"IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY_XDATA", false, true, 4,
     {bits("FunctionLength", 0, 18), bits("Version", 18, 2), bits("ExceptionDataPresent", 20, 1),
      bits("EpilogInHeader", 21, 1), bits("EpilogCount", 22, 5), bits("CodeWords", 27, 5)}},
    {"IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY_XDATA_EXTENDED", false, true, 4,
     {bits("ExtendedEpilogCount", 0, 16), bits("ExtendedCodeWords", 16, 8), bits("Reserved", 24, 8)}},
    {"IMAGE_ARM64_RUNTIME_FUNCTION_EXTENDED_ENTRY", false, false, 8,
     {{"base", 0, 0, 0, 4, ""}, {"extension", 4, 0, 0, 4, ""}}},
};

// Every structure request is defined in the view under this prefix; RVA, tested below, is not.
std::string prefixed(const std::string& name) { return "ZUVO_" + name; }

Ref<Type> view_type(BinaryView& view, const std::string& name) { return view.GetTypeByName(QualifiedName(name)); }

class PeTypeTable : public ::testing::TestWithParam<ExpectedStructure> {};

TEST_P(PeTypeTable, BuildsTheStructureAsLaidOut) {
  const ExpectedStructure& expected = GetParam();
  RawView view;
  analysis_plugin::pe::TypeBuilder types(*view);
  // The request is the unprefixed name. The builder defines the prefixed type in the view and
  // returns it.
  Ref<Type> type = types.get_or_create(expected.request);
  ASSERT_TRUE(type);

  const std::string name = prefixed(expected.request);
  // For pairs, the structure lives under the underscored name; otherwise it lives under the plain
  // prefixed name.
  Ref<Type> defined = view_type(*view, expected.pair ? "_" + name : name);
  ASSERT_TRUE(defined) << "no structure defined for " << expected.request;
  ASSERT_TRUE(defined->IsStructure());
  // Pairs must also define the alias, and the others must not define an underscored name.
  EXPECT_EQ(bool(view_type(*view, expected.pair ? name : "_" + name)), expected.pair);
  if (expected.pair) {
    // The request answers the alias, a named reference that leads to the structure.
    ASSERT_TRUE(type->IsNamedTypeRefer());
    // The alias's named reference leads to the structure through its type id.
    EXPECT_EQ(type->GetNamedTypeReference()->GetTypeId(), view->GetTypeId(QualifiedName("_" + name)));
    // Both ids are auto ids generated from the source "zuvo-pe" and the name, so they depend only
    // on the name and not on the view.
    EXPECT_EQ(view->GetTypeId(QualifiedName(name)),
              Type::GenerateAutoTypeId("zuvo-pe", QualifiedName(name)));
  } else {
    EXPECT_TRUE(type->IsStructure());
  }
  EXPECT_EQ(view->GetTypeId(QualifiedName(expected.pair ? "_" + name : name)),
            Type::GenerateAutoTypeId("zuvo-pe", QualifiedName(expected.pair ? "_" + name : name)));

  // For pair rows the returned type is a named reference, so get_as must reach the structure
  // through the alias.
  Ref<Structure> structure = types.get_as<Structure>(type);
  ASSERT_TRUE(structure);
  EXPECT_EQ(structure->GetWidth(), expected.width);
  EXPECT_EQ(structure->IsPacked(), expected.packed);
  const std::vector<StructureMember> members = structure->GetMembers();
  ASSERT_EQ(members.size(), expected.members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const ExpectedMember& want = expected.members[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(members[i].name, want.name);
    EXPECT_EQ(members[i].offset, want.offset);
    EXPECT_EQ(members[i].bitPosition, want.bit_position);
    EXPECT_EQ(members[i].bitWidth, want.bit_width);
    // Every member must carry full type confidence.
    EXPECT_EQ(members[i].typeConfidence, BinaryNinja::BN_FULL_CONFIDENCE);
    EXPECT_EQ(members[i].type->GetWidth(), want.width);
    // Rows with empty type text, such as base and extension, are compared by width only.
    if (!want.type.empty()) {
      EXPECT_EQ(members[i].type->GetString(), want.type);
    }
  }

  // A second request finds the view's type and defines nothing more.
  const size_t types_before = view->GetTypes().size();
  Ref<Type> again = types.get_or_create(expected.request);
  ASSERT_TRUE(again);
  EXPECT_EQ(view->GetTypes().size(), types_before);
  // The second answer equals the type under the prefixed name: the alias for pairs, and the
  // structure itself otherwise.
  EXPECT_TRUE(*again == *view_type(*view, name));
}

INSTANTIATE_TEST_SUITE_P(Structures, PeTypeTable, ::testing::ValuesIn(kStructures),
                         [](const auto& p) { return p.param.request; });

// Requesting V2 alone must also define V1 with its alias, and RVA. V2's first 20 members must then
// match V1's in name, offset and type.
TEST(PeTypeTableDefinitions, MetadataV2DefinesV1FirstAndCopiesItsMembers) {
  RawView view;
  analysis_plugin::pe::TypeBuilder types(*view);
  ASSERT_TRUE(types.get_or_create("IMAGE_ARM64EC_METADATA_V2"));
  for (const char* name : {"_ZUVO_IMAGE_ARM64EC_METADATA_V1", "ZUVO_IMAGE_ARM64EC_METADATA_V1",
                           "_ZUVO_IMAGE_ARM64EC_METADATA_V2", "ZUVO_IMAGE_ARM64EC_METADATA_V2", "RVA"}) {
    EXPECT_TRUE(view_type(*view, name)) << name;
  }
  Ref<Structure> v1 = view_type(*view, "_ZUVO_IMAGE_ARM64EC_METADATA_V1")->GetStructure();
  Ref<Structure> v2 = view_type(*view, "_ZUVO_IMAGE_ARM64EC_METADATA_V2")->GetStructure();
  const auto m1 = v1->GetMembers();
  const auto m2 = v2->GetMembers();
  // 20 and 23 match metadata_rows(20) and the full table of 23 rows.
  ASSERT_EQ(m1.size(), 20u);
  ASSERT_EQ(m2.size(), 23u);
  for (size_t i = 0; i < m1.size(); ++i) {
    EXPECT_EQ(m2[i].name, m1[i].name);
    EXPECT_EQ(m2[i].offset, m1[i].offset);
    EXPECT_TRUE(*m2[i].type == *m1[i].type) << m1[i].name;
  }
}

// Building the extended entry must also define both header structures. All three are non-pair
// rows, so they exist under ZUVO_ names with no underscored twin.
TEST(PeTypeTableDefinitions, ExtendedEntryDefinesBothHeadersFirst) {
  RawView view;
  analysis_plugin::pe::TypeBuilder types(*view);
  ASSERT_TRUE(types.get_or_create("IMAGE_ARM64_RUNTIME_FUNCTION_EXTENDED_ENTRY"));
  for (const char* name : {"ZUVO_IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY_XDATA",
                           "ZUVO_IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY_XDATA_EXTENDED",
                           "ZUVO_IMAGE_ARM64_RUNTIME_FUNCTION_EXTENDED_ENTRY"}) {
    EXPECT_TRUE(view_type(*view, name)) << name;
  }
  EXPECT_FALSE(view_type(*view, "_ZUVO_IMAGE_ARM64_RUNTIME_FUNCTION_EXTENDED_ENTRY"));
}

// The builder builds and caches the guard-flag enumeration but never adds it to the view, so the
// view's type count stays the same.
TEST(PeTypeTableGuardFlags, EnumerationLivesInTheCacheOnly) {
  RawView view;
  analysis_plugin::pe::TypeBuilder types(*view);
  // Before the first build the prefixed name is refused, so this check depends on running before
  // the IMAGE_GUARD requests.
  EXPECT_FALSE(types.get_or_create("ZUVO_IMAGE_GUARD"));  // the prefixed name is not a request
  const size_t types_before = view->GetTypes().size();
  Ref<Type> first = types.get_or_create("IMAGE_GUARD");
  Ref<Type> second = types.get_or_create("IMAGE_GUARD");
  ASSERT_TRUE(first);
  // Both requests return the same underlying object, so the second one came from the cache.
  EXPECT_EQ(first->GetObject(), second->GetObject());
  EXPECT_EQ(view->GetTypes().size(), types_before);
  // Once built, the prefixed name finds the cached enumeration.
  Ref<Type> by_prefixed = types.get_or_create("ZUVO_IMAGE_GUARD");
  ASSERT_TRUE(by_prefixed);
  EXPECT_EQ(by_prefixed->GetObject(), first->GetObject());

  ASSERT_TRUE(first->IsEnumeration());
  // A 4-byte unsigned enumeration, the width the directory's GuardFlags member has.
  EXPECT_EQ(first->GetWidth(), 4u);
  EXPECT_FALSE(first->IsSigned().GetValue());
  const std::vector<EnumerationMember> members = first->GetEnumeration()->GetMembers();
  const std::vector<std::pair<std::string, uint64_t>> expected = {
      {"IMAGE_GUARD_CF_INSTRUMENTED", 0x100},
      {"IMAGE_GUARD_CFW_INSTRUMENTED", 0x200},
      {"IMAGE_GUARD_CF_FUNCTION_TABLE_PRESENT", 0x400},
      {"IMAGE_GUARD_SECURITY_COOKIE_UNUSED", 0x800},
      {"IMAGE_GUARD_PROTECT_DELAYLOAD_IAT", 0x1000},
      {"IMAGE_GUARD_DELAYLOAD_IAT_IN_ITS_OWN_SECTION", 0x2000},
      {"IMAGE_GUARD_CF_EXPORT_SUPPRESSION_INFO_PRESENT", 0x4000},
      {"IMAGE_GUARD_CF_ENABLE_EXPORT_SUPPRESSION", 0x8000},
      {"IMAGE_GUARD_CF_LONGJUMP_TABLE_PRESENT", 0x10000},
      {"IMAGE_GUARD_RF_INSTRUMENTED", 0x20000},
      {"IMAGE_GUARD_RF_ENABLE", 0x40000},
      {"IMAGE_GUARD_RF_STRICT", 0x80000},
      {"IMAGE_GUARD_RETPOLINE_PRESENT", 0x100000},
      {"IMAGE_GUARD_EH_CONTINUATION_TABLE_PRESENT", 0x400000},
      {"IMAGE_GUARD_XFG_ENABLED", 0x800000},
      {"IMAGE_GUARD_CASTGUARD_PRESENT", 0x1000000},
      {"IMAGE_GUARD_MEMCPY_PRESENT", 0x2000000},
  };
  // The members must appear in the list's order, each with the value the list gives it.
  ASSERT_EQ(members.size(), expected.size());
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(members[i].name, expected[i].first);
    EXPECT_EQ(members[i].value, expected[i].second);
  }
}

// Lookups are exact. A different case, a trailing space, an unlisted version, the empty name, the
// directory's own name and RVA, which has its own accessor, all yield null and define nothing.
TEST(PeTypeTableNames, UnknownNamesYieldNothingAndChangeNothing) {
  RawView view;
  analysis_plugin::pe::TypeBuilder types(*view);
  const size_t types_before = view->GetTypes().size();
  for (const char* name : {"image_guard", "IMAGE_GUARD ", "IMAGE_ARM64EC_METADATA_V3", "",
                           "IMAGE_LOAD_CONFIG_DIRECTORY64", "RVA"}) {
    EXPECT_FALSE(types.get_or_create(name)) << "'" << name << "'";
  }
  EXPECT_EQ(view->GetTypes().size(), types_before);
}

TEST(PeTypeTableRva, DefinedOnceWithoutPrefix) {
  RawView view;
  analysis_plugin::pe::TypeBuilder types(*view);
  // The builder's type source is the one the auto type ids are generated from.
  EXPECT_EQ(types.default_type_src(), "zuvo-pe");
  Ref<Type> rva = types.RVA();
  ASSERT_TRUE(rva);
  EXPECT_TRUE(rva->IsInteger());
  EXPECT_EQ(rva->GetWidth(), 4u);
  EXPECT_FALSE(rva->IsSigned().GetValue());
  // RVA is a 4-byte unsigned integer carrying its own name as alternate name, and it is defined
  // without the ZUVO_ prefix.
  EXPECT_EQ(rva->GetAlternateName(), "RVA");
  EXPECT_EQ(view->GetTypeId(QualifiedName("RVA")), Type::GenerateAutoTypeId("zuvo-pe", QualifiedName("RVA")));
  EXPECT_FALSE(view_type(*view, "ZUVO_RVA"));
  const size_t types_before = view->GetTypes().size();
  // A second call finds the RVA already defined and adds no type.
  types.RVA();
  EXPECT_EQ(view->GetTypes().size(), types_before);
}

// A user-defined RVA, here an 8-byte signed integer named my_rva, is returned as it stands, and
// nothing is redefined.
TEST(PeTypeTableRva, AnExistingRvaTypeIsKept) {
  RawView view;
  const Ref<Type> mine = Type::IntegerType(8, Confidence<bool>(true, 255), "my_rva");
  // This is defined before the builder is constructed, so the builder meets it already in the
  // view.
  view->DefineUserType(QualifiedName("RVA"), mine);
  analysis_plugin::pe::TypeBuilder types(*view);
  const size_t types_before = view->GetTypes().size();
  Ref<Type> rva = types.RVA();
  ASSERT_TRUE(rva);
  EXPECT_EQ(rva->GetWidth(), 8u);
  EXPECT_EQ(rva->GetAlternateName(), "my_rva");
  EXPECT_EQ(view->GetTypes().size(), types_before);
}

}  // namespace
