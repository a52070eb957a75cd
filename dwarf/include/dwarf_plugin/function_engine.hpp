#pragma once
// Host analysis functions translated into DWARF-editor functions: name, ranges, entry point,
// comments, return and parameter types, registers, stack variables, external flag.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "dwarf_plugin/type_engine.hpp"
#include "zuvo/dwarf/editor.hpp"

namespace dwarf_plugin {

class FunctionEngine {
public:
  FunctionEngine(TypeEngine* type_engine, ZUVO::dwarf::editor::CompilationUnit* unit, BinaryNinja::BinaryView* view)
      : type_engine_(type_engine), unit_(unit), view_(view) {}
  FunctionEngine(const FunctionEngine&) = delete;
  FunctionEngine& operator=(const FunctionEngine&) = delete;

  // The editor function kept for the function's start (the first one made for that start).
  ZUVO::dwarf::editor::Function* add_function(BinaryNinja::Function& function);

private:
  void add_ranges(ZUVO::dwarf::editor::Function& out, BNFunction* function);
  // Stack slots by offset from the entry stack pointer, with the name each is known by.
  using StackSlots = std::set<std::pair<int64_t, std::string>>;

  // The parameters, located in their registers or stack slots, and C's `...` after them; returns
  // the stack slots.
  StackSlots add_parameters(ZUVO::dwarf::editor::Function& out, BNFunction* function);
  void add_stack_variables(ZUVO::dwarf::editor::Function& out, const BinaryNinja::Function& function,
                           const StackSlots& argument_slots);
  // Comments at addresses inside the function's basic blocks, as descriptions and lexical blocks.
  void add_address_comments(ZUVO::dwarf::editor::Function& out, BinaryNinja::Function& function,
                            const std::string& name);

  TypeEngine* type_engine_;
  ZUVO::dwarf::editor::CompilationUnit* unit_;
  BinaryNinja::BinaryView* view_;
  std::map<uint64_t, std::unique_ptr<ZUVO::dwarf::editor::Function>> functions_;
};

}  // namespace dwarf_plugin
