#include "dwarf_plugin/function_engine.hpp"

#include <fmt/format.h>

#include "dwarf_plugin/log.hpp"
#include "dwarf_plugin/symbol_binding.hpp"

namespace dwarf_plugin {

namespace editor = ZUVO::dwarf::editor;
using BinaryNinja::Ref;

editor::Function* FunctionEngine::add_function(BinaryNinja::Function& function) {
  BNFunction* handle = function.GetObject();
  const uint64_t start = BNGetFunctionStart(handle);
  BNSymbol* raw_symbol = BNGetFunctionSymbol(handle);
  Ref<BinaryNinja::Symbol> symbol = raw_symbol ? new BinaryNinja::Symbol(raw_symbol) : nullptr;
  const std::string name = symbol ? symbol->GetShortName() : fmt::format("sub_{:x}", start);

  std::unique_ptr<editor::Function> created = unit_->create_function(name);
  log().debug("Adding function: {}", name);
  add_ranges(*created, handle);

  if (const std::string comment = function.GetComment(); !comment.empty()) created->add_description(comment);

  BinaryNinja::Confidence<Ref<BinaryNinja::Type>> returned = function.GetReturnType();
  Ref<BinaryNinja::Type> return_type = returned.GetValue() ? returned.GetValue() : BinaryNinja::Type::VoidType();
  created->set_return_type(type_engine_->add_type(*return_type));

  const StackSlots argument_slots = add_parameters(*created, handle);
  add_stack_variables(*created, function, argument_slots);
  add_address_comments(*created, function, name);

  if (symbol && is_external(BNGetSymbolBinding(symbol->GetObject()))) created->set_external();

  // A second function at the same start stays in the unit; the map keeps the first one's handle.
  // Functions mostly come in address order: the hint puts a new one last without a search.
  const auto hint = functions_.empty() || functions_.rbegin()->first < start ? functions_.end()
                                                                             : functions_.lower_bound(start);
  return functions_.try_emplace(hint, start, std::move(created))->second.get();
}

void FunctionEngine::add_ranges(editor::Function& out, BNFunction* function) {
  size_t count = 0;
  BNAddressRange* raw = BNGetFunctionAddressRanges(function, &count);
  const std::vector<BNAddressRange> ranges(raw, raw + (raw ? count : 0));
  BNFreeAddressRanges(raw);

  const uint64_t start = BNGetFunctionStart(function);
  if (ranges.size() == 1) {
    out.set_low_high(ranges.front().start, ranges.front().end);
  } else if (ranges.size() > 1) {
    std::vector<editor::Function::range_t> converted;
    converted.reserve(ranges.size());
    for (const BNAddressRange& r : ranges) converted.push_back({r.start, r.end});
    out.set_ranges(converted);
  }
  // Without any range the start is all that says where the function is.
  if (ranges.empty() || ranges.front().start != start) out.set_address(start);
}

FunctionEngine::StackSlots FunctionEngine::add_parameters(editor::Function& out, BNFunction* function) {
  StackSlots on_stack;
  Ref<BinaryNinja::Type> type = new BinaryNinja::Type(BNGetFunctionType(function));
  if (type->HasVariableArguments().GetValue()) out.set_variadic();
  const std::vector<BinaryNinja::FunctionParameter> parameters = type->GetParameters();
  for (size_t i = 0; i < parameters.size(); ++i) {
    const BinaryNinja::FunctionParameter& parameter = parameters[i];
    const std::string name = parameter.name.empty() ? fmt::format("arg_{}", i) : parameter.name;
    Ref<BinaryNinja::Type> parameter_type = parameter.type.GetValue();
    if (!parameter_type) parameter_type = BinaryNinja::Type::VoidType();
    std::unique_ptr<editor::Function::Parameter> added = out.add_parameter(name, type_engine_->add_type(*parameter_type));
    if (!parameter.defaultLocation) continue;

    const std::optional<BinaryNinja::Variable> variable = parameter.location.GetVariableForParameter(i);
    if (!variable) continue;
    // An argument the calling convention passes on the stack is found there, at the host's signed
    // offset from the entry stack pointer, as stack variables are.
    if (variable->type == StackVariableSourceType) {
      added->set_stack_offset(static_cast<uint64_t>(variable->storage));
      on_stack.emplace(variable->storage, name);
      continue;
    }
    if (variable->type != RegisterVariableSourceType) continue;
    BNArchitecture* raw_arch = BNGetPlatformArchitecture(BNGetFunctionPlatform(function));
    if (!raw_arch) continue;
    Ref<BinaryNinja::Architecture> arch = new BinaryNinja::Architecture(raw_arch);
    // The editor knows registers by the names the architecture gives them.
    const std::string reg = arch->GetRegisterName(static_cast<uint32_t>(variable->storage));
    if (!reg.empty()) added->assign_register(reg);
  }
  return on_stack;
}

void FunctionEngine::add_stack_variables(editor::Function& out, const BinaryNinja::Function& function,
                                         const StackSlots& argument_slots) {
  for (const auto& [offset, entries] : function.GetStackLayout()) {
    for (const BinaryNinja::VariableNameAndType& entry : entries) {
      if (entry.autoDefined) continue;
      // The slot of a stack argument under the argument's own name is that argument, already there.
      if (argument_slots.contains({offset, entry.name})) continue;
      std::unique_ptr<editor::Variable> variable = out.create_stack_variable(entry.name);
      // The host's offset is signed, from the stack pointer at entry; the editor takes the same
      // signed offset in its 64 bits.
      variable->set_stack_offset(static_cast<uint64_t>(offset));
      if (const Ref<BinaryNinja::Type>& type = entry.type.GetValue()) variable->set_type(type_engine_->add_type(*type));
    }
  }
}

}  // namespace dwarf_plugin
