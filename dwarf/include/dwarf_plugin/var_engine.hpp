#pragma once
// Host data variables translated into DWARF-editor global variables.
#include <cstdint>
#include <map>
#include <memory>

#include "binaryninjaapi.h"
#include "dwarf_plugin/type_engine.hpp"
#include "zuvo/dwarf/editor.hpp"

namespace dwarf_plugin {

class VarEngine {
public:
  VarEngine(TypeEngine* type_engine, ZUVO::dwarf::editor::CompilationUnit* unit, BinaryNinja::BinaryView* view)
      : type_engine_(type_engine), unit_(unit), view_(view) {}
  VarEngine(const VarEngine&) = delete;
  VarEngine& operator=(const VarEngine&) = delete;

  // The editor variable for the variable's address, or null when its address names a function.
  ZUVO::dwarf::editor::Variable* add_variable(const BinaryNinja::DataVariable& variable);

private:
  TypeEngine* type_engine_;
  ZUVO::dwarf::editor::CompilationUnit* unit_;
  BinaryNinja::BinaryView* view_;
  std::map<uint64_t, std::unique_ptr<ZUVO::dwarf::editor::Variable>> variables_;
};

}  // namespace dwarf_plugin
