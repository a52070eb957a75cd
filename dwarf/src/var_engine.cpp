#include "dwarf_plugin/var_engine.hpp"

#include <fmt/format.h>

#include "dwarf_plugin/symbol_binding.hpp"

namespace dwarf_plugin {

namespace editor = ZUVO::dwarf::editor;
using BinaryNinja::Ref;

namespace {

// Symbols that say code lies at the address: such data is not a variable.
bool names_code(BNSymbolType type) {
  switch (type) {
    case FunctionSymbol:
    case ImportedFunctionSymbol:
    case ExternalSymbol:
    case LibraryFunctionSymbol:
    case SymbolicFunctionSymbol:
      return true;
    default:
      return false;
  }
}

}  // namespace

editor::Variable* VarEngine::add_variable(const BinaryNinja::DataVariable& variable) {
  const uint64_t address = variable.address;
  // Variables come in address order: a new one mostly goes last, without a search.
  const auto place = variables_.empty() || variables_.rbegin()->first < address ? variables_.end()
                                                                                : variables_.lower_bound(address);
  if (place != variables_.end() && place->first == address) return place->second.get();

  std::string name;
  bool external = false;
  if (Ref<BinaryNinja::Symbol> symbol = view_->GetSymbolByAddress(address, BinaryNinja::NameSpace())) {
    if (names_code(BNGetSymbolType(symbol->GetObject()))) return nullptr;
    name = symbol->GetFullName();
    external = is_external(BNGetSymbolBinding(symbol->GetObject()));
  } else {
    name = fmt::format("data_{:04x}", address);
  }

  std::unique_ptr<editor::Variable> created = unit_->create_variable(name);
  created->set_addr(address);
  Ref<BinaryNinja::Type> type = variable.type.GetValue() ? variable.type.GetValue() : BinaryNinja::Type::VoidType();
  created->set_type(type_engine_->add_type(*type));
  if (const std::string comment = view_->GetCommentForAddress(address); !comment.empty())
    created->add_description(comment);
  if (external) created->set_external();
  return variables_.emplace_hint(place, address, std::move(created))->second.get();
}

}  // namespace dwarf_plugin
