// The type builder: lookup order (view, then cache), structures with aliases, alias chains,
// SLEB128 field types, pointers and the generic function pointer.
#include <gtest/gtest.h>

#include "analysis/coff/type_builder.h"
#include "analysis/macho/type_builder.h"
#include "analysis/pe/type_builder.h"
#include "analysis/type_builder.h"
#include "enhance_run.h"
#include "files.h"
#include "memory_view.h"

using namespace BinaryNinja;
using analysis_plugin::TypeBuilder;
using analysis_test::MemoryView;

namespace {

// The builder with its cache reachable, as a subclass sees it.
class CacheBuilder : public TypeBuilder {
public:
  using TypeBuilder::TypeBuilder;
  // Stores under the exact key given, with no prefix added, so a test can plant entries under both
  // "ZUVO_X" and "X" and see which one get reaches. A nullptr is stored as an entry; it does not
  // erase one.
  void cache(const std::string& key, Ref<Type> type) { cache_[key] = std::move(type); }
};

// Unsigned at full confidence (255) and carrying the alternate name "uint8_t", so a lookup that
// returns it can be recognised by that name.
Ref<Type> u8() { return Type::IntegerType(1, Confidence<bool>(false, 255), "uint8_t"); }

// A one-component name, so its GetString is the text unchanged.
QualifiedName name_of(const std::string& text) { return QualifiedName(std::vector<std::string>{text}); }

// Two unsigned 4-byte members, giving a structure 8 bytes wide, the width the no-alias test reads
// back.
Ref<Structure> two_words() {
  StructureBuilder builder;
  builder.AddMember(Type::IntegerType(4, false), "first");
  builder.AddMember(Type::IntegerType(4, false), "second");
  return builder.Finalize();
}

// The id comes from the source "test", not the builder's own source, so the type is one the view
// holds independently of the builder.
void define(BinaryView& view, const std::string& name, Ref<Type> type) {
  view.DefineType(Type::GenerateAutoTypeId("test", name_of(name)), name_of(name), type);
}

// All three places hold an "X": the view's "ZUVO_X", the cache's "ZUVO_X" and the cache's plain
// "X". The result carries "in_view", so get("X") looks in the view under the prefixed name before
// either cache entry.
TEST(TypeBuilderLookup, ViewTypeWinsOverCache) {
  MemoryView mem;
  CacheBuilder types(mem.view());
  define(mem.view(), "ZUVO_X", Type::IntegerType(8, false, "in_view"));
  types.cache("ZUVO_X", Type::IntegerType(2, false, "in_cache"));
  types.cache("X", Type::IntegerType(1, false, "plain_key"));
  Ref<Type> found = types.get("X");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetAlternateName(), "in_view");
}

// A null entry present under the prefixed key makes get return null, even though the plain key "X"
// holds a type, so the plain key is never reached.
TEST(TypeBuilderLookup, NullCacheEntryUnderPrefixedKeyEndsTheLookup) {
  MemoryView mem;
  CacheBuilder types(mem.view());
  types.cache("ZUVO_X", nullptr);
  types.cache("X", u8());
  EXPECT_FALSE(types.get("X"));
}

// With neither the view nor the prefixed cache key holding anything, the plain key "X" is found; a
// name held nowhere ("Y") gives null.
TEST(TypeBuilderLookup, PlainKeyIsTheLastPlaceLookedIn) {
  MemoryView mem;
  CacheBuilder types(mem.view());
  types.cache("X", u8());
  Ref<Type> found = types.get("X");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetAlternateName(), "uint8_t");
  EXPECT_FALSE(types.get("Y"));
}

// The base, Mach-O and COFF builders return null from get_or_create, even for a name the view
// already defines, while get still finds that name. They also share the source "zuvo", and only
// the PE builder reports "zuvo-pe".
TEST(TypeBuilderLookup, OnlyThePeBuilderCreatesTypes) {
  MemoryView mem;
  TypeBuilder base(mem.view());
  analysis_plugin::macho::TypeBuilder macho(mem.view());
  analysis_plugin::coff::TypeBuilder coff(mem.view());
  define(mem.view(), "ZUVO_X", u8());
  for (TypeBuilder* builder : std::vector<TypeBuilder*>{&base, &macho, &coff}) {
    EXPECT_FALSE(builder->get_or_create("X"));  // even a name the view has
    EXPECT_FALSE(builder->get_or_create("IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY"));
    EXPECT_TRUE(builder->get("X"));
    EXPECT_EQ(builder->default_type_src(), "zuvo");
  }
  analysis_plugin::pe::TypeBuilder pe(mem.view());
  EXPECT_EQ(pe.default_type_src(), "zuvo-pe");
}

// format_type prepends "ZUVO_" to any text without checking it: "" becomes "ZUVO_", and the space
// in "a b" is kept.
TEST(TypeBuilderNames, PrefixIsAddedToAnyText) {
  EXPECT_EQ(TypeBuilder::format_type(""), "ZUVO_");
  EXPECT_EQ(TypeBuilder::format_type("IMAGE_GUARD"), "ZUVO_IMAGE_GUARD");
  EXPECT_EQ(TypeBuilder::format_type(std::string("a b")), "ZUVO_a b");
}

// With an alias, create_struct defines the structure under "_ZUVO_PAIR" and the alias "ZUVO_PAIR"
// as a named reference to it. Both get auto ids from the source "zuvo", and the call returns a
// named type reference, not the structure.
TEST(TypeBuilderStructs, AliasNamesTheStructureByItsId) {
  MemoryView mem;
  TypeBuilder types(mem.view());
  Ref<Structure> s = two_words();
  Ref<Type> result = types.create_struct(*s, "_ZUVO_PAIR", std::string("ZUVO_PAIR"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetClass(), NamedTypeReferenceClass);
  // The result is the view's copy, named as registered, so that its first use and every later
  // one (found through the view) are typed alike.
  EXPECT_EQ(result->GetTypeName().GetString(), "ZUVO_PAIR");

  // The id is recomputed here from the source "zuvo" and the structure's name, so matching it
  // checks how the builder derives ids.
  const std::string struct_id = Type::GenerateAutoTypeId("zuvo", name_of("_ZUVO_PAIR"));
  Ref<Type> defined = mem->GetTypeById(struct_id);
  ASSERT_TRUE(defined);
  EXPECT_EQ(defined->GetClass(), StructureTypeClass);
  EXPECT_EQ(mem->GetTypeId(name_of("_ZUVO_PAIR")), struct_id);
  EXPECT_TRUE(mem->IsTypeAutoDefined(name_of("_ZUVO_PAIR")));

  Ref<Type> alias = mem->GetTypeByName(name_of("ZUVO_PAIR"));
  ASSERT_TRUE(alias);
  EXPECT_EQ(mem->GetTypeId(name_of("ZUVO_PAIR")), Type::GenerateAutoTypeId("zuvo", name_of("ZUVO_PAIR")));
  EXPECT_TRUE(mem->IsTypeAutoDefined(name_of("ZUVO_PAIR")));
  Ref<NamedTypeReference> ref = alias->GetNamedTypeReference();
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->GetTypeId(), struct_id);
  EXPECT_EQ(ref->GetName().GetString(), "_ZUVO_PAIR");
  // Width 0 and const at confidence 0 show that the alias is a bare named type; it does not copy
  // the structure's width.
  EXPECT_EQ(alias->GetWidth(), 0u);
  EXPECT_EQ(alias->IsConst(), Confidence<bool>(false, 0));

  // The short name "PAIR" is prefixed to "ZUVO_PAIR", which finds the alias; get_as then follows
  // the reference to the two-member structure.
  Ref<Type> by_short_name = types.get("PAIR");
  ASSERT_TRUE(by_short_name);
  EXPECT_EQ(by_short_name->GetClass(), NamedTypeReferenceClass);
  Ref<Structure> back = types.get_as<Structure>(by_short_name);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetMembers().size(), 2u);
  EXPECT_EQ(back->GetMembers()[1].name, "second");
}

// With std::nullopt as the alias, exactly one type is added (before + 1), and the result is the
// structure type itself, named as given.
TEST(TypeBuilderStructs, WithoutAliasOnlyTheStructureIsDefined) {
  MemoryView mem;
  analysis_plugin::pe::TypeBuilder types(mem.view());
  Ref<Structure> s = two_words();
  const size_t before = mem->GetTypes().size();
  Ref<Type> result = types.create_struct(*s, "ZUVO_SINGLE", std::nullopt);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetClass(), StructureTypeClass);
  EXPECT_EQ(result->GetTypeName().GetString(), "ZUVO_SINGLE");
  EXPECT_EQ(result->GetString(), "struct ZUVO_SINGLE");
  EXPECT_EQ(mem->GetTypes().size(), before + 1);
  // The PE builder's ids come from its own source string, through the virtual slot.
  EXPECT_EQ(mem->GetTypeId(name_of("ZUVO_SINGLE")), Type::GenerateAutoTypeId("zuvo-pe", name_of("ZUVO_SINGLE")));
  Ref<Structure> back = types.get_as<Structure>(result);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetWidth(), 8u);
}

// Chain B → A → _ZUVO_A: get_as follows references through more than one level before reaching a
// structure.
TEST(TypeBuilderStructs, AliasOfAnAliasEndsAtTheStructure) {
  MemoryView mem;
  TypeBuilder types(mem.view());
  Ref<Structure> s = two_words();
  Ref<Type> first = types.create_struct(*s, "_ZUVO_A", std::string("ZUVO_A"));
  // A second alias that names the first alias.
  const std::string first_id = mem->GetTypeId(name_of("ZUVO_A"));
  // The reference's class is unknown, so it can only be resolved through the id of the first
  // alias.
  Ref<NamedTypeReference> ref = new NamedTypeReference(UnknownNamedTypeClass, first_id, name_of("ZUVO_A"));
  Ref<Type> second = Type::NamedType(ref);
  define(mem.view(), "ZUVO_B", second);
  Ref<Structure> end = types.get_as<Structure>(types.get("B"));
  ASSERT_TRUE(end);
  EXPECT_EQ(end->GetMembers().size(), 2u);
}

// A type that is neither a structure nor a reference gives null, and so does a reference whose id
// ("no-such-id") the view does not hold.
TEST(TypeBuilderStructs, StructureLookupFailsWithoutAStructure) {
  MemoryView mem;
  TypeBuilder types(mem.view());
  EXPECT_FALSE(types.get_as<Structure>(Type::IntegerType(4, false)));
  Ref<NamedTypeReference> dead = new NamedTypeReference(UnknownNamedTypeClass, "no-such-id", name_of("gone"));
  EXPECT_FALSE(types.get_as<Structure>(Type::NamedType(dead)));
}

// LOOP_A and LOOP_B name each other, so following references never reaches a structure; get_as
// must stop and return null instead of looping.
TEST(TypeBuilderStructs, CycleOfReferencesEndsWithoutAStructure) {
  MemoryView mem;
  TypeBuilder types(mem.view());
  const std::string id_a = Type::GenerateAutoTypeId("test", name_of("LOOP_A"));
  const std::string id_b = Type::GenerateAutoTypeId("test", name_of("LOOP_B"));
  mem->DefineType(id_a, name_of("LOOP_A"),
                  Type::NamedType(new NamedTypeReference(UnknownNamedTypeClass, id_b, name_of("LOOP_B"))));
  mem->DefineType(id_b, name_of("LOOP_B"),
                  Type::NamedType(new NamedTypeReference(UnknownNamedTypeClass, id_a, name_of("LOOP_A"))));
  EXPECT_FALSE(types.get_as<Structure>(mem->GetTypeByName(name_of("LOOP_A"))));
}

// Every size in this list, including 0 and 16, gives one integer of that width named "sleb128",
// marked unsigned at confidence 255.
TEST(TypeBuilderPrimitives, Sleb128WidthsByPowerOfTwo) {
  for (size_t size : {0u, 1u, 2u, 4u, 8u, 16u}) {
    Ref<Type> t = TypeBuilder::sleb128(size);
    EXPECT_EQ(t->GetClass(), IntegerTypeClass) << size;
    EXPECT_EQ(t->GetWidth(), size);
    EXPECT_EQ(t->GetAlternateName(), "sleb128");
    EXPECT_EQ(t->IsSigned(), Confidence<bool>(false, 255));
  }
  // Any other size gives an array of `size` one-byte "sleb128" elements. For example, 3 gives 3
  // elements of width 1, 3 bytes in all; the element type is held at confidence 255.
  for (size_t size : {3u, 5u, 6u, 7u, 9u, 10u}) {
    Ref<Type> t = TypeBuilder::sleb128(size);
    ASSERT_EQ(t->GetClass(), ArrayTypeClass) << size;
    EXPECT_EQ(t->GetElementCount(), size);
    EXPECT_EQ(t->GetWidth(), size);
    Confidence<Ref<Type>> element = t->GetElementType();
    EXPECT_EQ(element.GetConfidence(), 255);
    EXPECT_EQ(element.GetValue()->GetWidth(), 1u);
    EXPECT_EQ(element.GetValue()->GetAlternateName(), "sleb128");
    EXPECT_EQ(element.GetValue()->IsSigned(), Confidence<bool>(false, 255));
  }
}

// Each GetString equals its alternate name, so the C name given (e.g. "uint32_t") is how the type
// is printed.
TEST(TypeBuilderPrimitives, IntegersCarryTheirCNames) {
  MemoryView mem;
  TypeBuilder types(mem.view());
  struct Case {
    Ref<Type> type;
    uint64_t width;
    bool is_signed;
    const char* alt;
  };
  for (const Case& c : {Case{types.u32(), 4, false, "uint32_t"}, Case{types.u16(), 2, false, "uint16_t"},
                        Case{types.char_t(), 1, true, "char"}}) {
    EXPECT_EQ(c.type->GetWidth(), c.width);
    EXPECT_EQ(c.type->IsSigned(), Confidence<bool>(c.is_signed, 255));
    EXPECT_EQ(c.type->GetAlternateName(), c.alt);
    EXPECT_EQ(c.type->GetString(), c.alt);
  }
}

// The width is checked against each opened view's own address size, across two PE fixtures, rather
// than against a fixed number.
TEST(TypeBuilderPrimitives, UintptrFollowsTheViewsAddressSize) {
  for (const char* file : {"library_x86_64.dll", "library_i686.dll"}) {
    analysis_test::OpenView view = analysis_test::open_database(zbtest::fixture_path("pe", file));
    ASSERT_TRUE(view) << file;
    TypeBuilder types(*view);
    Ref<Type> t = types.uintptr();
    EXPECT_EQ(t->GetWidth(), view->GetAddressSize()) << file;
    EXPECT_EQ(t->GetAlternateName(), "uintptr_t");
    EXPECT_EQ(t->IsSigned(), Confidence<bool>(false, 255));
  }
}

// With a null architecture, make_pointer takes the view's: windows-x86 gives 4 bytes. The plain
// pointer's const and volatile are left at confidence 0, while its target is held at 255.
TEST(TypeBuilderPointers, ConstnessAndTargets) {
  MemoryView mem(std::vector<uint8_t>(16), {.platform = "windows-x86", .filename = {}, .original = {}});
  TypeBuilder types(mem.view());
  Ref<Type> plain = types.make_pointer(types.u32(), nullptr);
  EXPECT_EQ(plain->GetClass(), PointerTypeClass);
  EXPECT_EQ(plain->GetWidth(), 4u);  // the view's architecture
  EXPECT_EQ(plain->IsConst(), Confidence<bool>(false, 0));
  EXPECT_EQ(plain->IsVolatile(), Confidence<bool>(false, 0));
  EXPECT_EQ(plain->GetTarget().GetConfidence(), 255);
  EXPECT_EQ(plain->GetString(), "uint32_t*");

  // An explicit architecture overrides the view's: x86_64 gives 8 bytes. Const is set at
  // confidence 255, printed as "uint32_t* const".
  Ref<Type> constant = types.make_const_pointer(types.u32(), Architecture::GetByName("x86_64"));
  EXPECT_EQ(constant->GetWidth(), 8u);  // the architecture given
  EXPECT_EQ(constant->IsConst(), Confidence<bool>(true, 255));
  EXPECT_EQ(constant->GetString(), "uint32_t* const");

  // void_ptr_t also takes the view's architecture (4 bytes here) and is a plain pointer to void.
  Ref<Type> void_ptr = types.void_ptr_t();
  EXPECT_EQ(void_ptr->GetWidth(), 4u);
  EXPECT_EQ(void_ptr->GetTarget().GetValue()->GetClass(), VoidTypeClass);
  EXPECT_EQ(void_ptr->GetReferenceType(), PointerReferenceType);
}

// The target function has no parameters and returns void at confidence 1. Its calling convention
// is the platform's default, also at confidence 1, while varargs and stack adjustment stay at
// confidence 0.
TEST(TypeBuilderPointers, GenericFunctionPointerUsesThePlatformsConvention) {
  MemoryView mem(std::vector<uint8_t>(16), {.platform = "windows-x86_64", .filename = {}, .original = {}});
  TypeBuilder types(mem.view());
  Ref<Type> ptr = types.generic_func_ptr_t(nullptr);
  ASSERT_EQ(ptr->GetClass(), PointerTypeClass);
  Ref<Type> function = ptr->GetTarget().GetValue();
  ASSERT_EQ(function->GetClass(), FunctionTypeClass);
  EXPECT_TRUE(function->GetParameters().empty());
  EXPECT_EQ(function->HasVariableArguments(), Confidence<bool>(false, 0));
  EXPECT_EQ(function->GetStackAdjustment(), Confidence<int64_t>(0, 0));
  EXPECT_EQ(function->GetReturnValue().type.GetValue()->GetClass(), VoidTypeClass);
  EXPECT_EQ(function->GetReturnValue().type.GetConfidence(), 1);
  Confidence<Ref<CallingConvention>> cc = function->GetCallingConvention();
  EXPECT_EQ(cc.GetConfidence(), 1);
  ASSERT_TRUE(cc.GetValue());
  EXPECT_EQ(cc.GetValue()->GetName(), Platform::GetByName("windows-x86_64")->GetDefaultCallingConvention()->GetName());
}

// The default MemoryView has no platform, yet pointers are still built. The width is the view's
// address size, or 8 when that is 0, and the calling convention is null at confidence 1.
TEST(TypeBuilderPointers, ViewWithoutPlatformStillGetsPointers) {
  MemoryView mem;
  TypeBuilder types(mem.view());
  Ref<Type> ptr = types.generic_func_ptr_t(nullptr);
  ASSERT_TRUE(ptr);
  EXPECT_EQ(ptr->GetClass(), PointerTypeClass);
  EXPECT_EQ(ptr->GetWidth(), mem->GetAddressSize() ? mem->GetAddressSize() : 8u);
  Confidence<Ref<CallingConvention>> cc = ptr->GetTarget().GetValue()->GetCallingConvention();
  EXPECT_FALSE(cc.GetValue());
  EXPECT_EQ(cc.GetConfidence(), 1);
  EXPECT_TRUE(types.void_ptr_t());
  EXPECT_TRUE(types.make_const_pointer(u8(), nullptr));
}

}  // namespace
