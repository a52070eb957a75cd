// Rules of the entry tree that keep every written file readable: blocks inside their parents
// and apart from each other, handles that outlive their editor, references within one unit.
#include <gtest/gtest.h>

#include "dwarf_dump.hpp"
#include "output_dir.hpp"
#include "zuvo/dwarf/editor.hpp"

namespace zbtest::dwarf {
namespace {

using ZUVO::dwarf::Editor;
using Encoding = ZUVO::dwarf::editor::BaseType::ENCODING;

// Writes the editor's file, expects the verifier to accept it, and returns its units.
std::vector<DumpedEntry> write_verified(const Editor& editor, const std::string& name) {
  const std::string path = (fresh_output_dir() / name).string();
  EXPECT_TRUE(editor.write(path));
  const std::string report = verify(path);
  EXPECT_NE(report.find("No errors."), std::string::npos) << report;
  return dump_units(path);
}

TEST(LexicalBlocks, OnlyNonEmptyRangesInsideTheParentAndApartFromSiblings) {
  auto editor = Editor::create(Editor::FORMAT::ELF, Editor::ARCH::X86_64);
  auto unit = editor->create_compilation_unit();
  auto function = unit->create_function("f");
  EXPECT_EQ(function->add_lexical_block(0x1000, 0x1004), nullptr) << "a function without code holds no block";
  function->set_ranges({{0x1000, 0x1010}, {0x2000, 0x2010}});

  struct Case {
    uint64_t start, end;
    bool made;
  };
  const Case cases[] = {
      {0x1004, 0x1008, true},   {0x2000, 0x2010, true},   // in each range
      {0x1006, 0x100a, false},                            // overlaps the first block
      {0x1008, 0x100c, true},                             // touches it
      {0x100c, 0x1014, false},                            // runs out of the range
      {0x1010, 0x1010, false},  {0x100e, 0x100d, false},  // empty, reversed
      {0x3000, 0x3004, false},                            // outside the function
  };
  std::unique_ptr<ZUVO::dwarf::editor::LexicalBlock> first;
  for (const Case& c : cases) {
    auto block = function->add_lexical_block(c.start, c.end);
    EXPECT_EQ(block != nullptr, c.made) << std::hex << c.start << "-" << c.end;
    if (block && !first) first = std::move(block);
  }
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->add_block(0x1004, 0x1006), nullptr);
  EXPECT_EQ(first->add_block(0x1005, 0x1007), nullptr) << "overlaps the nested block";
  EXPECT_EQ(first->add_block(0x1006, 0x100a), nullptr) << "outside its block";

  EXPECT_EQ(write_verified(*editor, "blocks.debug").size(), 1u);
}

TEST(LexicalBlocks, BlocksLeftOutsideAfterTheRangesChangeAreNotWritten) {
  auto editor = Editor::create(Editor::FORMAT::ELF, Editor::ARCH::AARCH64);
  auto unit = editor->create_compilation_unit();
  auto function = unit->create_function("f");
  function->set_low_high(0x1000, 0x1100);
  ASSERT_NE(function->add_lexical_block(0x1080, 0x1090), nullptr);
  function->set_low_high(0x1000, 0x1040);

  const auto units = write_verified(*editor, "moved.debug");
  ASSERT_EQ(units.size(), 1u);
  const DumpedEntry* f = units[0].child("DW_TAG_subprogram", "f");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->children.empty());
}

TEST(Handles, OutliveTheirEditorAndLeaveTheirEntriesInTheUnit) {
  auto editor = Editor::create(Editor::FORMAT::MACHO, Editor::ARCH::X86_64);
  auto unit = editor->create_compilation_unit();
  auto type = unit->create_base_type("int", 4, Encoding::SIGNED);
  {
    auto released = unit->create_structure("kept", ZUVO::dwarf::editor::StructType::TYPE::STRUCT);
    released->set_size(4);
    released->add_member("value", *type, 0);
  }
  const auto units = write_verified(*editor, "kept.debug");
  ASSERT_EQ(units.size(), 1u);
  const DumpedEntry* kept = units[0].child("DW_TAG_structure_type", "kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept->child("DW_TAG_member", "value"), nullptr);

  // The editor goes first; the unit and type handles can still be used and released.
  editor.reset();
  unit->create_variable("late")->set_type(*type);
  type.reset();
  unit.reset();
}

TEST(Handles, TypesOfAnotherUnitAreNotReferenced) {
  auto editor = Editor::create(Editor::FORMAT::PE, Editor::ARCH::X86_64);
  auto first = editor->create_compilation_unit();
  auto second = editor->create_compilation_unit();
  auto foreign = first->create_base_type("int", 4, Encoding::SIGNED);
  second->create_variable("v")->set_type(*foreign);

  const auto units = write_verified(*editor, "two.debug");
  ASSERT_EQ(units.size(), 2u);
  const DumpedEntry* v = units[1].child("DW_TAG_variable", "v");
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(v->has("DW_AT_type"));
}

TEST(Registers, UnknownNamesGiveNoLocation) {
  auto editor = Editor::create(Editor::FORMAT::ELF, Editor::ARCH::ARMV7);
  auto unit = editor->create_compilation_unit();
  auto type = unit->create_base_type("int", 4, Encoding::SIGNED);
  auto function = unit->create_function("f");
  EXPECT_FALSE(function->add_parameter("a", *type)->assign_register("rdi"));
  EXPECT_FALSE(function->add_parameter("b", *type)->assign_register(""));
  EXPECT_TRUE(function->add_parameter("c", *type)->assign_register("lr"));

  const auto units = write_verified(*editor, "regs.debug");
  ASSERT_EQ(units.size(), 1u);
  const DumpedEntry* f = units[0].child("DW_TAG_subprogram", "f");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->child("DW_TAG_formal_parameter", "a")->has("DW_AT_location"));
  EXPECT_FALSE(f->child("DW_TAG_formal_parameter", "b")->has("DW_AT_location"));
  EXPECT_EQ(f->child("DW_TAG_formal_parameter", "c")->attribute("DW_AT_location"), "DW_OP_reg14 LR");
}

}  // namespace
}  // namespace zbtest::dwarf
