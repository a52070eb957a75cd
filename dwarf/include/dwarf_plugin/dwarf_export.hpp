#pragma once
// One export of a view as a DWARF file: the editor, its compilation unit, and the pass over the
// view's types, functions and data variables.
#include <memory>
#include <string>

#include "binaryninjaapi.h"
#include "zuvo/dwarf/editor.hpp"

namespace dwarf_plugin {

class DwarfExport {
public:
  explicit DwarfExport(BinaryNinja::BinaryView* view) : view_(view) {}

  // Writes the view's DWARF at `path`; returns `path` once written, the empty text when no file
  // was made.
  std::string save(const std::string& path);

private:
  BinaryNinja::BinaryView* view_;
  // Declared before the editor so that the editor goes first.
  std::unique_ptr<ZUVO::dwarf::editor::CompilationUnit> unit_;
  std::unique_ptr<ZUVO::dwarf::Editor> editor_;
};

}  // namespace dwarf_plugin
