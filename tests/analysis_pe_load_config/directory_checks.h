#pragma once
// Checks of what the load-configuration pass leaves in a view: the directory's structure and
// alias, its data variable and symbol, and named data symbols in general.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "directory_layout.h"

namespace analysis_pe_test {

using namespace BinaryNinja;

inline const NameSpace& internal_namespace() {
  static const NameSpace ns("BNINTERNALNAMESPACE");
  return ns;
}

inline std::string directory_name(bool is64) {
  return is64 ? "IMAGE_LOAD_CONFIG_DIRECTORY64" : "IMAGE_LOAD_CONFIG_DIRECTORY32";
}

// The members a directory of `size` bytes holds, in layout order.
inline std::vector<DirectoryMember> expected_members(bool is64, uint64_t size) {
  std::vector<DirectoryMember> out;
  for (const DirectoryMember& m : directory_members()) {
    const uint64_t end = is64 ? m.offset64 + m.width64 : m.offset32 + m.width32;
    if (end <= size) out.push_back(m);
  }
  std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
    return (is64 ? a.offset64 : a.offset32) < (is64 ? b.offset64 : b.offset32);
  });
  return out;
}

// The type a named reference leads to has the id of the view's type `name`.
inline bool refers_to(BinaryView& view, const Ref<Type>& type, const std::string& name) {
  if (!type || !type->IsNamedTypeRefer()) return false;
  const std::string id = view.GetTypeId(QualifiedName(name));
  return !id.empty() && type->GetNamedTypeReference()->GetTypeId() == id;
}

// The member's type, by its text or by its kind.
inline void expect_member_type(BinaryView& view, const Ref<Type>& type, Kind kind, const std::string& text,
                               const std::string& metadata_struct) {
  switch (kind) {
    case Kind::Text: EXPECT_EQ(type->GetString(), text); break;
    case Kind::FunctionPointerPointer: {
      ASSERT_TRUE(type->IsPointer());
      Ref<Type> target = type->GetChildType().GetValue();
      ASSERT_TRUE(target && target->IsPointer());
      Ref<Type> function = target->GetChildType().GetValue();
      EXPECT_TRUE(function && function->IsFunction());
      break;
    }
    case Kind::GuardFlags: EXPECT_TRUE(type->IsEnumeration()); break;
    case Kind::CodeIntegrity: EXPECT_TRUE(type->IsStructure()); break;
    case Kind::MetadataPointer:
      if (metadata_struct.empty()) {
        EXPECT_EQ(type->GetString(), "void*");
      } else {
        ASSERT_TRUE(type->IsPointer());
        EXPECT_TRUE(type->IsConst().GetValue());
        EXPECT_TRUE(refers_to(view, type->GetChildType().GetValue(), metadata_struct));
      }
      break;
  }
}

// The structure defined for the directory, checked member by member.
inline Ref<Structure> expect_directory_type(BinaryView& view, bool is64, uint64_t size,
                                            const std::string& metadata_struct = "") {
  const std::string name = "ZUVO_" + directory_name(is64);
  Ref<Type> type = view.GetTypeByName(QualifiedName("_" + name));
  EXPECT_TRUE(type && type->IsStructure()) << "_" + name;
  if (!type || !type->IsStructure()) return nullptr;
  EXPECT_TRUE(refers_to(view, view.GetTypeByName(QualifiedName(name)), "_" + name)) << name;
  EXPECT_FALSE(view.GetTypeByName(QualifiedName("_ZUVO_" + directory_name(!is64))));
  EXPECT_TRUE(view.GetTypeByName(QualifiedName("RVA")));

  Ref<Structure> structure = type->GetStructure();
  const std::vector<StructureMember> members = structure->GetMembers();
  const std::vector<DirectoryMember> expected = expected_members(is64, size);
  EXPECT_EQ(members.size(), expected.size());
  for (size_t i = 0; i < std::min(members.size(), expected.size()); ++i) {
    const DirectoryMember& want = expected[i];
    const StructureMember& got = members[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.offset, is64 ? want.offset64 : want.offset32);
    EXPECT_EQ(got.type->GetWidth(), is64 ? want.width64 : want.width32);
    expect_member_type(view, got.type, want.kind, want.text, metadata_struct);
  }
  if (!expected.empty()) {
    const DirectoryMember& last = expected.back();
    EXPECT_EQ(structure->GetWidth(), is64 ? last.offset64 + last.width64 : last.offset32 + last.width32);
  }
  return structure;
}

// The data variable of `type_name`'s type and its data symbol `symbol` at `addr`.
inline void expect_named_variable(BinaryView& view, uint64_t addr, const std::string& symbol) {
  DataVariable var;
  EXPECT_TRUE(view.GetDataVariableAtAddress(addr, var)) << symbol;
  Ref<Symbol> sym = view.GetSymbolByAddress(addr, internal_namespace());
  ASSERT_TRUE(sym) << symbol << " at 0x" << std::hex << addr;
  EXPECT_EQ(sym->GetShortName(), symbol);
  EXPECT_EQ(sym->GetType(), DataSymbol);
  EXPECT_EQ(sym->GetBinding(), NoBinding);
}

inline void expect_directory_variable(BinaryView& view, bool is64, uint64_t addr) {
  expect_named_variable(view, addr, "__load_configuration_directory_table");
  DataVariable var;
  ASSERT_TRUE(view.GetDataVariableAtAddress(addr, var));
  EXPECT_TRUE(refers_to(view, var.type.GetValue(), "_ZUVO_" + directory_name(is64)));
}

// How many symbols the view holds under `name`.
inline size_t symbols_named(BinaryView& view, const std::string& name) {
  size_t n = 0;
  for (const Ref<Symbol>& s : view.GetSymbols()) n += s->GetShortName() == name ? 1 : 0;
  return n;
}

}  // namespace analysis_pe_test
