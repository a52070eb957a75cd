// Data variables as the export writes them: names from symbols or from the address, variables at
// function-like symbols left out, the external flag by binding, comments as descriptions.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "dwarf_plugin/type_engine.hpp"
#include "dwarf_plugin/var_engine.hpp"
#include "export_harness.h"

namespace {

using namespace BinaryNinja;
using dwptest::Die;

struct VariableCase {
  const char* label;
  uint64_t address;
  std::optional<BNSymbolType> symbol;  // none: no symbol at the address
  BNSymbolBinding binding;
  const char* name;  // null: not exported
  bool external;
};

TEST(VarEngine, NamesSkipsAndExternalFlagsBySymbol) {
  const VariableCase cases[] = {
      {"no symbol", 0x2a, std::nullopt, NoBinding, "data_002a", false},
      {"no symbol, wide address", 0x1000, std::nullopt, NoBinding, "data_1000", false},
      {"data global", 0x100, DataSymbol, GlobalBinding, "full_100", true},
      {"data weak", 0x108, DataSymbol, WeakBinding, "full_108", true},
      {"data local", 0x110, DataSymbol, LocalBinding, "full_110", false},
      {"data unbound", 0x118, DataSymbol, NoBinding, "full_118", false},
      {"import address", 0x120, ImportAddressSymbol, GlobalBinding, "full_120", true},
      {"imported data", 0x128, ImportedDataSymbol, NoBinding, "full_128", false},
      {"local label", 0x130, LocalLabelSymbol, LocalBinding, "full_130", false},
      {"function", 0x200, FunctionSymbol, GlobalBinding, nullptr, false},
      {"imported function", 0x208, ImportedFunctionSymbol, GlobalBinding, nullptr, false},
      {"external", 0x210, ExternalSymbol, GlobalBinding, nullptr, false},
      {"library function", 0x218, LibraryFunctionSymbol, GlobalBinding, nullptr, false},
      {"symbolic function", 0x220, SymbolicFunctionSymbol, GlobalBinding, nullptr, false},
  };
  test_views::OpenView view = dwptest::raw_x86_64_view();
  for (const VariableCase& c : cases) {
    view->DefineUserDataVariable(c.address, Type::IntegerType(4, true));
    if (c.symbol) {
      const std::string suffix = fmt::format("{:x}", c.address);
      view->DefineUserSymbol(new Symbol(*c.symbol, "short_" + suffix, "full_" + suffix, "raw_" + suffix, c.address,
                                        c.binding));
    }
  }
  zbtest::TempDir dir;
  dwptest::ExportResult result = dwptest::run_export(view.get(), dir / "vars.dwarf");
  const Die& unit = result.unit();

  size_t exported = 0;
  for (const VariableCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Die* found = nullptr;
    for (const Die* v : unit.children_tagged("DW_TAG_variable"))
      if (const std::string* location = v->get("DW_AT_location");
          location && *location == fmt::format("DW_OP_addr {:#x}", c.address))
        found = v;
    if (!c.name) {
      EXPECT_FALSE(found);
      continue;
    }
    ++exported;
    ASSERT_TRUE(found) << result.dwarf.text;
    EXPECT_EQ(found->name(), c.name);
    EXPECT_EQ(found->has("DW_AT_external"), c.external);
    EXPECT_EQ(found->referenced_name(), "int32_t");
  }
  EXPECT_EQ(unit.children_tagged("DW_TAG_variable").size(), exported);
}

TEST(VarEngine, CommentsBecomeDescriptions) {
  test_views::OpenView view = dwptest::raw_x86_64_view();
  view->DefineUserDataVariable(0x40, Type::IntegerType(8, false));
  view->DefineUserDataVariable(0x48, Type::IntegerType(8, false));
  view->SetCommentForAddress(0x40, "the running total");
  zbtest::TempDir dir;
  dwptest::ExportResult result = dwptest::run_export(view.get(), dir / "vars.dwarf");
  const Die* commented = result.unit().child("DW_TAG_variable", "data_0040");
  const Die* plain = result.unit().child("DW_TAG_variable", "data_0048");
  ASSERT_TRUE(commented && plain) << result.dwarf.text;
  ASSERT_TRUE(commented->get("DW_AT_description"));
  EXPECT_EQ(*commented->get("DW_AT_description"), "\"the running total\"");
  EXPECT_FALSE(plain->has("DW_AT_description"));
}

// The engine keeps one editor variable per address, however often it is asked.
TEST(VarEngine, TheSameAddressTwiceGivesOneVariable) {
  test_views::OpenView view = dwptest::raw_x86_64_view();
  view->DefineUserDataVariable(0x80, Type::IntegerType(2, false));
  DataVariable variable;
  ASSERT_TRUE(view->GetDataVariableAtAddress(0x80, variable));
  view->DefineUserSymbol(new Symbol(FunctionSymbol, "code_here", 0x90, GlobalBinding));
  const DataVariable at_function(0x90, Type::IntegerType(2, false), false);

  auto editor = ZUVO::dwarf::Editor::create(ZUVO::dwarf::Editor::FORMAT::ELF, ZUVO::dwarf::Editor::ARCH::X86_64);
  ASSERT_TRUE(editor);
  auto unit = editor->create_compilation_unit();
  zbtest::TempDir dir;
  {
    dwarf_plugin::TypeEngine types(unit.get(), view.get());
    dwarf_plugin::VarEngine variables(&types, unit.get(), view.get());
    ZUVO::dwarf::editor::Variable* first = variables.add_variable(variable);
    ASSERT_TRUE(first);
    EXPECT_EQ(variables.add_variable(variable), first);
    EXPECT_EQ(variables.add_variable(at_function), nullptr);
    EXPECT_EQ(variables.add_variable(at_function), nullptr);
  }
  ASSERT_TRUE(editor->write((dir / "once.dwarf").string()));
  const auto listing = dwptest::dwarfdump((dir / "once.dwarf").string());
  ASSERT_EQ(listing.units.size(), 1u);
  const auto variables = listing.units[0].children_tagged("DW_TAG_variable");
  ASSERT_EQ(variables.size(), 1u);
  EXPECT_EQ(variables[0]->name(), "data_0080");
}

}  // namespace
