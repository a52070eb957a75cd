/*
 * Makes editors only for ELF, Mach-O or PE and for architectures with known info. It hands out
 * compilation units whose entry trees it shares ownership of. On write it turns all units into
 * DWARF sections, wraps them in the chosen container, and replaces the file at the path.
 */
#include "zuvo/dwarf/editor.hpp"

#include "dwarf/containers.hpp"
#include "dwarf/debug_sections.hpp"
#include "dwarf/entry_tree.hpp"
#include "dwarf/file_output.hpp"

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
  // Units are named after the file that holds them: the debug information has no source file.
  const std::string file_name = path.substr(path.rfind('/') + 1);
  const auto sections = detail::build_debug_sections(units_, file_name);
  if (!sections) return false;
  // create refused any arch without info, so this optional always holds a value here.
  const detail::ArchInfo arch = *detail::arch_info(arch_);
  // The image points at the bytes in `sections` instead of copying them, so it must not outlive
  // `sections`.
  detail::FileImage file;
  switch (format_) {
    case FORMAT::ELF: file = detail::elf_file(arch, *sections); break;
    case FORMAT::MACHO: file = detail::macho_file(arch, *sections); break;
    case FORMAT::PE: file = detail::pe_file(arch, *sections); break;
  }
  return detail::replace_file(path, file);
}

}  // namespace ZUVO::dwarf
