// Host types as the export writes them, read back with llvm-dwarfdump: base types, the cache by
// type text, structures (bit fields, unions, a pointer to themselves, anonymous ones), enumerations,
// arrays, function types and named references.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "export_harness.h"

namespace {

using namespace BinaryNinja;
using dwptest::Die;
using dwptest::ExportResult;

class TypeEngine : public testing::Test {
protected:
  void SetUp() override {
    view_ = dwptest::raw_x86_64_view();
    ASSERT_TRUE(view_);
    arch_ = Architecture::GetByName("x86_64");
  }

  ExportResult export_view() { return dwptest::run_export(view_.get(), dir_ / "types.dwarf"); }

  // Defines a user type under `name`.
  void define(const std::string& name, Ref<Type> type) { view_->DefineUserType(QualifiedName(name), type); }

  // A reference to the view's type `name`.
  Ref<Type> reference(BNNamedTypeReferenceClass cls, const std::string& name) {
    Ref<NamedTypeReference> ref = new NamedTypeReference(cls, view_->GetTypeId(QualifiedName(name)), QualifiedName(name));
    return Type::NamedType(ref);
  }

  // Every entry of the unit with that tag and name.
  static std::vector<const Die*> named(const Die& unit, const std::string& tag, const std::string& name) {
    std::vector<const Die*> out;
    for (const Die* d : unit.all_tagged(tag))
      if (d->name() == name) out.push_back(d);
    return out;
  }

  // The entry at `offset` in the unit.
  static const Die* at(const Die& unit, uint64_t offset) {
    if (unit.offset == offset) return &unit;
    for (const Die& c : unit.children)
      if (const Die* d = at(c, offset)) return d;
    return nullptr;
  }
  // The entry that an attribute of `die` refers to.
  static const Die* target(const Die& unit, const Die& die, const std::string& attribute = "DW_AT_type") {
    auto offset = die.number(attribute);
    return offset ? at(unit, *offset) : nullptr;
  }

  zbtest::TempDir dir_;
  test_views::OpenView view_;
  Ref<Architecture> arch_;
};

struct BaseCase {
  const char* label;
  Ref<Type> (*make)();
  const char* name;
  uint64_t size;
  const char* encoding;
};

TEST_F(TypeEngine, BaseTypesCarryTheirTextSizeAndEncoding) {
  const BaseCase cases[] = {
      {"signed", [] { return Type::IntegerType(4, true); }, "int32_t", 4, "DW_ATE_signed"},
      {"unsigned", [] { return Type::IntegerType(4, false); }, "uint32_t", 4, "DW_ATE_unsigned"},
      {"alternate name", [] { return Type::IntegerType(8, false, "size_t"); }, "size_t", 8, "DW_ATE_unsigned"},
      {"bool", [] { return Type::BoolType(); }, "bool", 1, "DW_ATE_boolean"},
      {"float", [] { return Type::FloatType(4); }, "float", 4, "DW_ATE_float"},
      {"double", [] { return Type::FloatType(8); }, "double", 8, "DW_ATE_float"},
      {"long double", [] { return Type::FloatType(10); }, "long double", 10, "DW_ATE_float"},
  };
  for (const BaseCase& c : cases) define(std::string("t_") + c.label, c.make());
  ExportResult result = export_view();
  const Die& unit = result.unit();
  for (const BaseCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto found = named(unit, "DW_TAG_base_type", c.name);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->number("DW_AT_byte_size"), c.size);
    EXPECT_EQ(*found[0]->get("DW_AT_encoding"), c.encoding);
  }
}

TEST_F(TypeEngine, WideCharactersKeepTheirSignedness) {
  define("w16", Type::WideCharType(2));
  define("w32", Type::WideCharType(4));
  ExportResult result = export_view();
  const Die& unit = result.unit();
  for (auto [name, size] : {std::pair{"wchar16", 2u}, std::pair{"wchar32", 4u}}) {
    auto found = named(unit, "DW_TAG_base_type", name);
    ASSERT_EQ(found.size(), 1u) << name;
    EXPECT_EQ(found[0]->number("DW_AT_byte_size"), size);
  }
  EXPECT_EQ(result.count(DebugLog, "Adding wchar16 as widechar"), 1u);
}

// Types are translated once per text, whatever name the view keeps them under.
TEST_F(TypeEngine, TypesSharingATextAreTranslatedOnce) {
  define("first_int", Type::IntegerType(4, true));
  define("second_int", Type::IntegerType(4, true));
  StructureBuilder sb;
  sb.AddMember(Type::IntegerType(4, true), "a");
  sb.AddMember(Type::IntegerType(4, true), "b");
  define("two_ints", Type::StructureType(sb.Finalize()));
  ExportResult result = export_view();
  EXPECT_EQ(named(result.unit(), "DW_TAG_base_type", "int32_t").size(), 1u);
  EXPECT_EQ(result.count(DebugLog, "Adding int32_t as integer"), 1u);
}

TEST_F(TypeEngine, StructureMembersBitFieldsUnionsAndAPointerToItself) {
  StructureBuilder value(UnionStructureType);
  value.AddMember(Type::IntegerType(8, true), "as_int");
  value.AddMember(Type::FloatType(8), "as_double");
  define("value_t", Type::StructureType(value.Finalize()));

  // struct node { int32_t id; <3 bits at byte 4, bit 2>; union value_t value at 8; struct node* next; }
  StructureBuilder node;
  node.AddMemberAtOffset(Type::IntegerType(4, true), "id", 0);
  node.AddMemberAtOffset(Type::IntegerType(4, false), "flags", 4, true, NoAccess, NoScope, 2, 3);
  node.AddMemberAtOffset(reference(UnionNamedTypeClass, "value_t"), "value", 8);
  define("node", Type::VoidType());  // reserve the name so the self reference gets its id
  node.AddMemberAtOffset(Type::PointerType(arch_, reference(StructNamedTypeClass, "node")), "next", 16);
  define("node", Type::StructureType(node.Finalize()));

  ExportResult result = export_view();
  const Die& unit = result.unit();
  auto structures = named(unit, "DW_TAG_structure_type", "node");
  ASSERT_EQ(structures.size(), 1u) << result.dwarf.text;
  const Die& s = *structures[0];
  EXPECT_EQ(s.number("DW_AT_byte_size"), 24u);

  const Die* id = s.child("DW_TAG_member", "id");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->number("DW_AT_data_member_location"), 0u);
  const Die* flags = s.child("DW_TAG_member", "flags");
  ASSERT_TRUE(flags);
  EXPECT_EQ(flags->number("DW_AT_bit_size"), 3u);
  EXPECT_EQ(flags->number("DW_AT_data_bit_offset"), 34u);  // byte 4, bit 2
  EXPECT_FALSE(flags->has("DW_AT_data_member_location"));

  const Die* member = s.child("DW_TAG_member", "value");
  ASSERT_TRUE(member);
  EXPECT_EQ(member->number("DW_AT_data_member_location"), 8u);
  const Die* union_type = target(unit, *member);
  ASSERT_TRUE(union_type);
  EXPECT_EQ(union_type->tag, "DW_TAG_union_type");
  EXPECT_EQ(union_type->name(), "value_t");
  EXPECT_TRUE(union_type->child("DW_TAG_member", "as_double"));

  // The pointer leads back to the structure being built.
  const Die* next = s.child("DW_TAG_member", "next");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->number("DW_AT_data_member_location"), 16u);
  const Die* pointer = target(unit, *next);
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer->tag, "DW_TAG_pointer_type");
  EXPECT_EQ(pointer->number("DW_AT_type"), s.offset);
}

TEST_F(TypeEngine, StructureVariantsAndWidths) {
  StructureBuilder empty;
  define("empty_t", Type::StructureType(empty.Finalize()));
  StructureBuilder klass(ClassStructureType);
  klass.AddMember(Type::IntegerType(2, true), "x");
  define("shape", Type::StructureType(klass.Finalize()));
  ExportResult result = export_view();
  const Die& unit = result.unit();

  auto empties = named(unit, "DW_TAG_structure_type", "empty_t");
  ASSERT_EQ(empties.size(), 1u);
  EXPECT_FALSE(empties[0]->has("DW_AT_byte_size"));
  EXPECT_EQ(result.count(DebugLog, "empty_t: 0 bytes"), 0u);

  auto classes = named(unit, "DW_TAG_class_type", "shape");
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes[0]->number("DW_AT_byte_size"), 2u);
  EXPECT_EQ(result.count(DebugLog, "shape: 2 bytes"), 1u);
}

// A structure without a name is never looked up again: each use gets its own.
TEST_F(TypeEngine, AnonymousStructuresAreKeptApart) {
  StructureBuilder inner;
  inner.AddMember(Type::IntegerType(1, false), "tag");
  Ref<Type> anonymous = Type::StructureType(inner.Finalize());
  StructureBuilder holder;
  holder.AddMember(anonymous, "first");
  holder.AddMember(anonymous, "second");
  define("holder", Type::StructureType(holder.Finalize()));
  ExportResult result = export_view();
  const Die& unit = result.unit();

  auto holders = named(unit, "DW_TAG_structure_type", "holder");
  ASSERT_EQ(holders.size(), 1u);
  const Die* first = holders[0]->child("DW_TAG_member", "first");
  const Die* second = holders[0]->child("DW_TAG_member", "second");
  ASSERT_TRUE(first && second);
  const Die* first_type = target(unit, *first);
  const Die* second_type = target(unit, *second);
  ASSERT_TRUE(first_type && second_type);
  EXPECT_NE(first_type->offset, second_type->offset);
  for (const Die* t : {first_type, second_type}) {
    EXPECT_EQ(t->tag, "DW_TAG_structure_type");
    EXPECT_EQ(t->name(), "");
    EXPECT_TRUE(t->child("DW_TAG_member", "tag"));
  }
}

struct EnumCase {
  const char* name;
  size_t width;
  const char* underlying;  // null: none
};

TEST_F(TypeEngine, EnumerationsGetAnUnderlyingTypeByWidth) {
  const EnumCase cases[] = {
      {"e1", 1, "uint8_t"}, {"e2", 2, "uint16_t"}, {"e3", 3, nullptr},
      {"e4", 4, "uint32_t"}, {"e8", 8, "uint64_t"}, {"e16", 16, nullptr},
  };
  for (const EnumCase& c : cases) {
    EnumerationBuilder eb;
    eb.AddMemberWithValue(std::string(c.name) + "_HIGH", 5);
    eb.AddMemberWithValue(std::string(c.name) + "_LOW", 1);
    eb.AddMemberWithValue(std::string(c.name) + "_NEGATIVE", uint64_t(-2));
    define(c.name, Type::EnumerationType(arch_, eb.Finalize(), c.width));
  }
  ExportResult result = export_view();
  const Die& unit = result.unit();
  for (const EnumCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = named(unit, "DW_TAG_enumeration_type", c.name);
    ASSERT_EQ(found.size(), 1u);
    const Die& e = *found[0];
    EXPECT_EQ(e.number("DW_AT_byte_size"), c.width);
    if (c.underlying) {
      const Die* base = target(unit, e);
      ASSERT_TRUE(base);
      EXPECT_EQ(base->name(), c.underlying);
      EXPECT_EQ(base->number("DW_AT_byte_size"), c.width);
      EXPECT_EQ(*base->get("DW_AT_encoding"), "DW_ATE_unsigned");
    } else {
      EXPECT_FALSE(e.has("DW_AT_type"));
    }
    // The values in the host's order.
    auto values = e.children_tagged("DW_TAG_enumerator");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0]->name(), std::string(c.name) + "_HIGH");
    EXPECT_EQ(values[1]->name(), std::string(c.name) + "_LOW");
    EXPECT_EQ(values[2]->name(), std::string(c.name) + "_NEGATIVE");
  }
}

TEST_F(TypeEngine, ArraysAreNumberedInTheLogOnly) {
  define("bytes_t", Type::ArrayType(Type::IntegerType(1, false), 16));
  define("words_t", Type::ArrayType(Type::IntegerType(2, false), 3));
  define("bytes_again_t", Type::ArrayType(Type::IntegerType(1, false), 16));  // same text: cached
  ExportResult result = export_view();
  const Die& unit = result.unit();

  const auto arrays = unit.all_tagged("DW_TAG_array_type");
  ASSERT_EQ(arrays.size(), 2u);
  std::vector<std::pair<std::string, uint64_t>> shapes;
  for (const Die* a : arrays) {
    const auto ranges = a->children_tagged("DW_TAG_subrange_type");
    ASSERT_EQ(ranges.size(), 1u);
    const uint64_t count = ranges[0]->number("DW_AT_count").value_or(ranges[0]->number("DW_AT_upper_bound").value_or(0) + 1);
    shapes.emplace_back(a->referenced_name(), count);
  }
  std::sort(shapes.begin(), shapes.end());
  EXPECT_EQ(shapes, (std::vector<std::pair<std::string, uint64_t>>{{"uint16_t", 3}, {"uint8_t", 16}}));

  EXPECT_EQ(result.count(DebugLog, "Adding array __array_1__"), 1u);
  EXPECT_EQ(result.count(DebugLog, "Adding array __array_2__"), 1u);
  EXPECT_EQ(result.count(DebugLog, "Adding array __array_3__"), 0u);
  EXPECT_EQ(result.dwarf.text.find("__array_"), std::string::npos);
}

// An array whose element type the host does not know gets a generic element type of its own.
TEST_F(TypeEngine, AnArrayWithoutElementTypeGetsAGenericOne) {
  define("opaque_t", Type::ArrayType(Confidence<Ref<Type>>(nullptr, 0), 4));
  define("opaque_pair_t", Type::ArrayType(Confidence<Ref<Type>>(nullptr, 0), 2));
  ExportResult result = export_view();
  const Die& unit = result.unit();
  const auto arrays = unit.all_tagged("DW_TAG_array_type");
  ASSERT_EQ(arrays.size(), 2u) << result.dwarf.text;
  const Die* first = target(unit, *arrays[0]);
  const Die* second = target(unit, *arrays[1]);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->offset, second->offset);  // one for each array
  for (const Die* element : {first, second}) {
    EXPECT_EQ(element->tag, "DW_TAG_unspecified_type");
    EXPECT_EQ(element->name(), "element_t");
  }
}

TEST_F(TypeEngine, FunctionTypesTakeReturnAndParameterTypesInOrder) {
  Ref<CallingConvention> cc = Platform::GetByName("linux-x86_64")->GetDefaultCallingConvention();
  define("handler_t", Type::FunctionType(Type::IntegerType(4, true), cc,
                                         {FunctionParameter("code", Type::IntegerType(2, false)),
                                          FunctionParameter("data", Type::PointerType(arch_, Type::VoidType()))}));
  define("notify_t", Type::FunctionType(Type::VoidType(), cc, {FunctionParameter("", Type::BoolType())}));
  ExportResult result = export_view();
  const Die& unit = result.unit();

  const auto functions = unit.all_tagged("DW_TAG_subroutine_type");
  ASSERT_EQ(functions.size(), 2u) << result.dwarf.text;
  const Die* returning = nullptr;
  const Die* silent = nullptr;
  for (const Die* f : functions) (f->has("DW_AT_type") ? returning : silent) = f;
  ASSERT_TRUE(returning && silent);
  EXPECT_EQ(returning->referenced_name(), "int32_t");
  auto parameters = returning->children_tagged("DW_TAG_formal_parameter");
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(parameters[0]->referenced_name(), "uint16_t");
  EXPECT_EQ(target(unit, *parameters[1])->tag, "DW_TAG_pointer_type");
  auto silent_parameters = silent->children_tagged("DW_TAG_formal_parameter");
  ASSERT_EQ(silent_parameters.size(), 1u);
  EXPECT_EQ(silent_parameters[0]->referenced_name(), "bool");
  EXPECT_EQ(result.count(DebugLog, "Adding int32_t (uint16_t code, void* data) as function type"), 1u);
}

// C's `...` after the parameters, as the compiler writes it: gdb shows `int32_t (*)(char *, ...)`.
TEST_F(TypeEngine, VariadicFunctionTypesEndInUnspecifiedParameters) {
  Ref<CallingConvention> cc = Platform::GetByName("linux-x86_64")->GetDefaultCallingConvention();
  define("printer_t", Type::FunctionType(Type::IntegerType(4, true), cc,
                                         {FunctionParameter("format", Type::PointerType(arch_, Type::IntegerType(1, true)))},
                                         Confidence<bool>(true, 255)));
  ExportResult result = export_view();
  const auto functions = result.unit().all_tagged("DW_TAG_subroutine_type");
  ASSERT_EQ(functions.size(), 1u) << result.dwarf.text;
  ASSERT_EQ(functions[0]->children.size(), 2u);
  EXPECT_EQ(functions[0]->children[0].tag, "DW_TAG_formal_parameter");
  EXPECT_EQ(functions[0]->children[1].tag, "DW_TAG_unspecified_parameters");
}

TEST_F(TypeEngine, NamedReferencesBecomeTypedefsUnlessTheyNameTheirTargetsText) {
  define("count_t", Type::IntegerType(8, false));
  define("size_t", Type::IntegerType(8, false, "size_t"));
  define("handle_t", Type::IntegerType(4, false, "handle_t"));
  StructureBuilder sb;
  sb.AddMember(reference(TypedefNamedTypeClass, "count_t"), "count");
  sb.AddMember(reference(TypedefNamedTypeClass, "size_t"), "size");
  // A reference whose own text ("struct handle_t") differs from its name: it is never cached.
  sb.AddMember(reference(StructNamedTypeClass, "handle_t"), "handle");
  sb.AddMember(reference(StructNamedTypeClass, "handle_t"), "handle_again");
  define("sizes", Type::StructureType(sb.Finalize()));
  ExportResult result = export_view();
  const Die& unit = result.unit();

  auto typedefs = named(unit, "DW_TAG_typedef", "count_t");
  ASSERT_EQ(typedefs.size(), 1u);
  EXPECT_EQ(typedefs[0]->referenced_name(), "uint64_t");
  EXPECT_TRUE(named(unit, "DW_TAG_typedef", "size_t").empty());
  EXPECT_TRUE(named(unit, "DW_TAG_typedef", "handle_t").empty());

  auto structures = named(unit, "DW_TAG_structure_type", "sizes");
  ASSERT_EQ(structures.size(), 1u);
  const Die& s = *structures[0];
  EXPECT_EQ(s.child("DW_TAG_member", "count")->number("DW_AT_type"), typedefs[0]->offset);
  for (const auto& [member, base] : {std::pair{"size", "size_t"}, std::pair{"handle", "handle_t"},
                                     std::pair{"handle_again", "handle_t"}}) {
    const Die* type = target(unit, *s.child("DW_TAG_member", member));
    ASSERT_TRUE(type) << member;
    EXPECT_EQ(type->tag, "DW_TAG_base_type") << member;
    EXPECT_EQ(type->name(), base) << member;
  }

  // The reference that names its target's text is looked at again on every request.
  EXPECT_EQ(result.count(DebugLog, "name_str:             struct handle_t"), 2u);
  EXPECT_EQ(result.count(DebugLog, "ntr->GetName():       handle_t"), 2u);
  EXPECT_EQ(result.count(DebugLog, "alias->GetTypeName(): handle_t"), 2u);
  EXPECT_EQ(result.count(DebugLog, "alias->GetString():   handle_t"), 2u);
  // One that became a typedef is found in the cache afterwards.
  EXPECT_EQ(result.count(DebugLog, "name_str:             count_t"), 1u);
  EXPECT_EQ(result.count(DebugLog, "alias->GetString():   uint64_t"), 1u);
  EXPECT_EQ(result.count(DebugLog, "Adding typedef: [\"count_t\"] (" + view_->GetTypeId(QualifiedName("count_t")) + ")"),
            1u);
}

TEST_F(TypeEngine, AnUnresolvableReferenceIsReportedOnceAndStaysGeneric) {
  StructureBuilder sb;
  sb.AddMember(reference(TypedefNamedTypeClass, "missing_t"), "a");
  sb.AddMember(reference(TypedefNamedTypeClass, "missing_t"), "b");
  define("uses_missing", Type::StructureType(sb.Finalize()));
  ExportResult result = export_view();
  const Die& unit = result.unit();

  EXPECT_EQ(result.count(ErrorLog, "Can't resolve the typedef of missing_t"), 1u);
  auto generic = named(unit, "DW_TAG_unspecified_type", "missing_t");
  ASSERT_EQ(generic.size(), 1u);
  const Die* s = named(unit, "DW_TAG_structure_type", "uses_missing").at(0);
  EXPECT_EQ(s->child("DW_TAG_member", "a")->number("DW_AT_type"), generic[0]->offset);
  EXPECT_EQ(s->child("DW_TAG_member", "b")->number("DW_AT_type"), generic[0]->offset);
}

// The commonest C idiom: `typedef struct list list_t;`, the structure pointing at itself through
// the typedef, and a type that sorts before both using it. The typedef is met again inside the
// structure it names, which is registered by then: it is made there, not taken for a loop.
TEST_F(TypeEngine, ATypedefMetAgainInsideTheStructureItNamesIsThatStructure) {
  define("list", Type::VoidType());  // reserve the names so the references get their ids
  define("list_t", Type::VoidType());
  define("list_t", reference(StructNamedTypeClass, "list"));
  StructureBuilder list;
  list.AddMember(Type::IntegerType(4, true), "id");
  list.AddMember(Type::PointerType(arch_, reference(TypedefNamedTypeClass, "list_t")), "next");
  define("list", Type::StructureType(list.Finalize()));
  StructureBuilder state;
  state.AddMember(Type::PointerType(arch_, reference(TypedefNamedTypeClass, "list_t")), "head");
  state.AddMember(Type::ArrayType(reference(TypedefNamedTypeClass, "list_t"), 2), "items");
  define("app_state", Type::StructureType(state.Finalize()));
  ExportResult result = export_view();
  const Die& unit = result.unit();

  EXPECT_TRUE(result.at_level(ErrorLog).empty());
  EXPECT_TRUE(unit.all_tagged("DW_TAG_unspecified_type").empty());
  const auto typedefs = named(unit, "DW_TAG_typedef", "list_t");
  ASSERT_EQ(typedefs.size(), 1u);
  const auto structures = named(unit, "DW_TAG_structure_type", "list");
  ASSERT_EQ(structures.size(), 1u);
  EXPECT_EQ(typedefs[0]->number("DW_AT_type"), structures[0]->offset);
  EXPECT_TRUE(named(unit, "DW_TAG_typedef", "list").empty());  // the structure is not named twice

  // Both pointers are the one pointer to the typedef; the array's elements are the typedef.
  const Die* next = target(unit, *structures[0]->child("DW_TAG_member", "next"));
  const Die& app_state = *named(unit, "DW_TAG_structure_type", "app_state").at(0);
  const Die* head = target(unit, *app_state.child("DW_TAG_member", "head"));
  ASSERT_TRUE(next && head);
  EXPECT_EQ(next->offset, head->offset);
  EXPECT_EQ(next->number("DW_AT_type"), typedefs[0]->offset);
  const Die* items = target(unit, *app_state.child("DW_TAG_member", "items"));
  ASSERT_TRUE(items);
  EXPECT_EQ(items->tag, "DW_TAG_array_type");
  EXPECT_EQ(items->number("DW_AT_type"), typedefs[0]->offset);
}

// `typedef struct node *node_ref; struct node { node_ref next; node_ref prev; };`, the typedef met
// first (through a type that sorts before both): inside the structure it is met again, and its
// pointer to the registered structure is made there, once.
TEST_F(TypeEngine, APointerTypedefMetAgainInsideItsStructureIsMadeOnce) {
  define("node", Type::VoidType());
  define("node_ref", Type::PointerType(arch_, reference(StructNamedTypeClass, "node")));
  StructureBuilder node;
  node.AddMember(reference(TypedefNamedTypeClass, "node_ref"), "next");
  node.AddMember(reference(TypedefNamedTypeClass, "node_ref"), "prev");
  define("node", Type::StructureType(node.Finalize()));
  StructureBuilder holder;
  holder.AddMember(reference(TypedefNamedTypeClass, "node_ref"), "first");
  define("a_holder", Type::StructureType(holder.Finalize()));
  ExportResult result = export_view();
  const Die& unit = result.unit();

  EXPECT_TRUE(result.at_level(ErrorLog).empty());
  const auto typedefs = named(unit, "DW_TAG_typedef", "node_ref");
  ASSERT_EQ(typedefs.size(), 1u);
  const Die& structure = *named(unit, "DW_TAG_structure_type", "node").at(0);
  const auto pointers = unit.all_tagged("DW_TAG_pointer_type");
  ASSERT_EQ(pointers.size(), 1u);
  EXPECT_EQ(pointers[0]->number("DW_AT_type"), structure.offset);
  EXPECT_EQ(typedefs[0]->number("DW_AT_type"), pointers[0]->offset);
  for (const char* member : {"next", "prev"})
    EXPECT_EQ(structure.child("DW_TAG_member", member)->number("DW_AT_type"), typedefs[0]->offset) << member;
  const Die& a_holder = *named(unit, "DW_TAG_structure_type", "a_holder").at(0);
  EXPECT_EQ(a_holder.child("DW_TAG_member", "first")->number("DW_AT_type"), typedefs[0]->offset);
}

// A name the view gives a plain type (C's `typedef long intptr_t;`) is in no type's text: it is
// written as a typedef of that type, whether or not another type refers to it. Structures and
// enumerations carry their names themselves, and an integer whose own text is its name is that name.
TEST_F(TypeEngine, EveryNameTheViewGivesAPlainTypeIsATypedef) {
  Ref<CallingConvention> cc = Platform::GetByName("linux-x86_64")->GetDefaultCallingConvention();
  define("intptr_t", Type::IntegerType(8, true));
  define("callback_t", Type::PointerType(arch_, Type::FunctionType(Type::VoidType(), cc, {})));
  define("size_t", Type::IntegerType(8, false, "size_t"));
  StructureBuilder point;
  point.AddMember(Type::IntegerType(4, true), "x");
  define("point", Type::StructureType(point.Finalize()));
  ExportResult result = export_view();
  const Die& unit = result.unit();

  for (const auto& [name, target_tag] :
       {std::pair{"intptr_t", "DW_TAG_base_type"}, std::pair{"callback_t", "DW_TAG_pointer_type"}}) {
    SCOPED_TRACE(name);
    const auto typedefs = named(unit, "DW_TAG_typedef", name);
    ASSERT_EQ(typedefs.size(), 1u);
    EXPECT_EQ(target(unit, *typedefs[0])->tag, target_tag);
  }
  EXPECT_EQ(named(unit, "DW_TAG_base_type", "size_t").size(), 1u);
  EXPECT_TRUE(named(unit, "DW_TAG_typedef", "size_t").empty());
  EXPECT_TRUE(named(unit, "DW_TAG_typedef", "point").empty());
  EXPECT_EQ(named(unit, "DW_TAG_structure_type", "point").size(), 1u);
}

// Qualified types are the qualifiers over the unqualified type, as a compiler writes them, so that
// a debugger prints `const char *` and keeps the const of `const void *`.
TEST_F(TypeEngine, QualifiersWrapTheUnqualifiedType) {
  const Confidence<bool> yes(true, 255), no(false, 255);
  define("text_t", Type::PointerType(arch_, Type::IntegerType(1, true, "char")->WithQualifiers(yes, no)));
  define("fixed_t", Type::PointerType(arch_, Type::IntegerType(1, true, "char"), yes));
  define("cookie_t", Type::PointerType(arch_, Type::VoidType()->WithQualifiers(yes, no)));
  define("port_t", Type::IntegerType(4, false)->WithQualifiers(yes, yes));
  ExportResult result = export_view();
  const Die& unit = result.unit();

  // The chain of tags from each typedef's type down to the end.
  const auto chain = [&](const std::string& name) {
    std::vector<std::string> tags;
    const Die* d = target(unit, *named(unit, "DW_TAG_typedef", name).at(0));
    while (d) {
      tags.push_back(d->tag + (d->name().empty() ? "" : " " + d->name()));
      d = target(unit, *d);
    }
    return tags;
  };
  using Tags = std::vector<std::string>;
  EXPECT_EQ(chain("text_t"), (Tags{"DW_TAG_pointer_type", "DW_TAG_const_type", "DW_TAG_base_type char"}));
  EXPECT_EQ(chain("fixed_t"), (Tags{"DW_TAG_const_type", "DW_TAG_pointer_type", "DW_TAG_base_type char"}));
  EXPECT_EQ(chain("cookie_t"), (Tags{"DW_TAG_pointer_type", "DW_TAG_const_type"}));
  EXPECT_EQ(chain("port_t"), (Tags{"DW_TAG_const_type", "DW_TAG_volatile_type", "DW_TAG_base_type uint32_t"}));
  const std::string verify = dwptest::dwarf_verify((dir_ / "types.dwarf").string());
  EXPECT_NE(verify.find("No errors."), std::string::npos) << verify;
}

// References that lead back to themselves, directly or through another name, end in a generic type
// once the loop is found, instead of being followed for ever.
TEST_F(TypeEngine, ReferencesInALoopEndInAGenericType) {
  define("self_t", Type::VoidType());
  define("self_t", reference(TypedefNamedTypeClass, "self_t"));
  define("ping_t", Type::VoidType());
  define("pong_t", reference(TypedefNamedTypeClass, "ping_t"));
  define("ping_t", reference(TypedefNamedTypeClass, "pong_t"));
  ExportResult result = export_view();
  const Die& unit = result.unit();
  // The type defined as "ping_t" is the reference to pong_t: the loop closes on pong_t.
  EXPECT_EQ(result.at_level(ErrorLog), (std::vector<std::string>{"Can't resolve the typedef of pong_t",
                                                                  "Can't resolve the typedef of self_t"}));
  EXPECT_EQ(named(unit, "DW_TAG_unspecified_type", "self_t").size(), 1u);
  EXPECT_EQ(named(unit, "DW_TAG_unspecified_type", "pong_t").size(), 1u);
  const auto ping = named(unit, "DW_TAG_typedef", "ping_t");
  ASSERT_EQ(ping.size(), 1u);
  EXPECT_EQ(ping[0]->referenced_name(), "pong_t");
  const std::string verify = dwptest::dwarf_verify((dir_ / "types.dwarf").string());
  EXPECT_NE(verify.find("No errors."), std::string::npos) << verify;
}

// Named types chained to a great length, the first one the export reaches leading through all the
// others. Link `index` refers to link `index + 1`; the links are defined from the last on, so each
// refers to one the view already holds, and the export, taking them by name, meets link 0 first.
class LongTypeChain : public TypeEngine {
protected:
  static constexpr size_t kLinks = 50000;

  static std::string link_name(size_t index) { return fmt::format("link_{:05}", index); }

  // Defines the chain: `make` gives link `index` from the reference to the next (null for the
  // last); exports it and checks the file with llvm-dwarfdump --verify.
  template <typename Make>
  ExportResult export_chain(BNNamedTypeReferenceClass cls, Make make) {
    for (size_t index = kLinks; index-- > 0;) {
      Ref<Type> next = index + 1 < kLinks ? reference(cls, link_name(index + 1)) : nullptr;
      define(link_name(index), make(next));
    }
    ExportResult result = export_view();
    EXPECT_EQ(result.saved, (dir_ / "types.dwarf").string());
    const std::string verify = dwptest::dwarf_verify((dir_ / "types.dwarf").string());
    EXPECT_NE(verify.find("No errors."), std::string::npos) << verify.substr(0, 4000);
    for (const Die& d : result.unit().children) by_offset_[d.offset] = &d;
    return result;
  }

  // The top-level entries with that tag whose names are links, by name.
  std::map<std::string, const Die*> links(const Die& unit, const std::string& tag) const {
    std::map<std::string, const Die*> out;
    for (const Die& d : unit.children)
      if (d.tag == tag && d.name().starts_with("link_")) out[d.name()] = &d;
    return out;
  }
  // The top-level entry that `die`'s type refers to.
  const Die* referred(const Die& die) const {
    auto offset = die.number("DW_AT_type");
    auto found = offset ? by_offset_.find(*offset) : by_offset_.end();
    return found == by_offset_.end() ? nullptr : found->second;
  }

  std::map<uint64_t, const Die*> by_offset_;
};

TEST_F(LongTypeChain, StructuresEachPointingAtTheNext) {
  ExportResult result = export_chain(StructNamedTypeClass, [this](Ref<Type> next) {
    StructureBuilder sb;
    sb.AddMember(Type::IntegerType(4, true), "id");
    sb.AddMember(Type::PointerType(arch_, next ? next : Type::IntegerType(1, false)), "next");
    return Type::StructureType(sb.Finalize());
  });
  const auto structures = links(result.unit(), "DW_TAG_structure_type");
  ASSERT_EQ(structures.size(), kLinks);
  for (size_t index : {size_t{0}, size_t{1}, kLinks / 2, kLinks - 2, kLinks - 1}) {
    SCOPED_TRACE(link_name(index));
    const Die& link = *structures.at(link_name(index));
    EXPECT_EQ(link.number("DW_AT_byte_size"), 16u);
    const Die* member = link.child("DW_TAG_member", "next");
    ASSERT_TRUE(member);
    EXPECT_EQ(member->number("DW_AT_data_member_location"), 8u);
    const Die* pointer = referred(*member);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->tag, "DW_TAG_pointer_type");
    if (index + 1 < kLinks)
      EXPECT_EQ(pointer->number("DW_AT_type"), structures.at(link_name(index + 1))->offset);
    else
      EXPECT_EQ(pointer->referenced_name(), "uint8_t");
  }
}

// Each link a reference to the next: the typedefs follow one another down to the last link's type.
TEST_F(LongTypeChain, TypedefsEachNamingTheNext) {
  ExportResult result = export_chain(TypedefNamedTypeClass,
                                     [](Ref<Type> next) { return next ? next : Type::IntegerType(4, true); });
  const auto typedefs = links(result.unit(), "DW_TAG_typedef");
  // Link 0 is named by no other link: the view's own name for it makes its typedef.
  ASSERT_EQ(typedefs.size(), kLinks);
  for (size_t index : {size_t{0}, size_t{1}, size_t{2}, kLinks / 2, kLinks - 2}) {
    SCOPED_TRACE(link_name(index));
    EXPECT_EQ(typedefs.at(link_name(index))->number("DW_AT_type"), typedefs.at(link_name(index + 1))->offset);
  }
  EXPECT_EQ(typedefs.at(link_name(kLinks - 1))->referenced_name(), "int32_t");
}

TEST_F(TypeEngine, VariableArgumentsAreNotSupported) {
  define("rest", Type::VarArgsType());
  ExportResult result = export_view();
  EXPECT_EQ(result.count(WarningLog, "VarArgsTypeClass is not supported yet (...)"), 1u);
  EXPECT_EQ(named(result.unit(), "DW_TAG_unspecified_type", "...").size(), 1u);
}

}  // namespace
