#include "zuvo/dwarf/editor.hpp"

#include "dwarf/entry_tree.hpp"

namespace ZUVO::dwarf {

std::unique_ptr<Editor> Editor::create(FORMAT format, ARCH arch) {
  if (format != FORMAT::ELF && format != FORMAT::MACHO && format != FORMAT::PE) return nullptr;
  if (!detail::arch_info(arch)) return nullptr;
  return std::unique_ptr<Editor>(new Editor(format, arch));
}

Editor::~Editor() = default;

std::unique_ptr<editor::CompilationUnit> Editor::create_compilation_unit() {
  auto unit = std::make_shared<detail::Unit>(*detail::arch_info(arch_));
  units_.push_back(unit);
  return std::make_unique<editor::CompilationUnit>(detail::EntryRef{unit, detail::Unit::root()});
}

bool Editor::write(const std::string& path) const {
  (void)path;
  return false;
}

}  // namespace ZUVO::dwarf
