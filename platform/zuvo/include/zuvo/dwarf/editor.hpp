#pragma once
// The DWARF editor: builds compilation units of types, functions and variables and writes them
// as DWARF debug information inside an object file of the chosen format and architecture.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zuvo/dwarf/unit.hpp"

namespace ZUVO::dwarf {

class Editor {
public:
  // The container of the written file.
  enum class FORMAT : uint32_t {
    ELF = 0,    // an ELF file, 32- or 64-bit by architecture
    MACHO = 1,  // a Mach-O debug companion (the layout of a dSYM's DWARF file)
    PE = 2,     // a PE image carrying the DWARF sections
  };
  // The target architecture: address size, machine code and register numbers.
  enum class ARCH : uint32_t {
    X86_64 = 1,
    X86 = 2,
    AARCH64 = 3,
    ARMV7 = 4,
  };

  // None when the pair cannot be written.
  static std::unique_ptr<Editor> create(FORMAT format, ARCH arch);

  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;
  ~Editor();

  std::unique_ptr<editor::CompilationUnit> create_compilation_unit();

  // Writes every unit to `path` through a temporary file beside it that is renamed into place.
  // True when the file was written; on failure nothing is left behind and an existing file at
  // `path` is untouched.
  bool write(const std::string& path) const;

  FORMAT format() const { return format_; }
  ARCH arch() const { return arch_; }

private:
  Editor(FORMAT format, ARCH arch) : format_(format), arch_(arch) {}

  FORMAT format_;
  ARCH arch_;
  std::vector<std::shared_ptr<detail::Unit>> units_;
};

}  // namespace ZUVO::dwarf
