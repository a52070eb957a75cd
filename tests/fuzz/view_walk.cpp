#include "view_walk.h"

#include <cstdint>

namespace zbfuzz {

using namespace BinaryNinja;

namespace {

uint64_t type_text(const Ref<Type>& type) { return type ? type->GetString().size() : 0; }

uint64_t walk_function(Function& function) {
  uint64_t sink = function.GetStart() + function.GetLowestAddress() + function.GetHighestAddress();
  for (const auto& block : function.GetBasicBlocks()) sink += block->GetStart() + block->GetLength();
  for (const auto& range : function.GetAddressRanges()) sink += range.end - range.start;
  sink += type_text(function.GetType()) + function.GetParameterVariables().GetValue().size();
  for (const auto& [offset, vars] : function.GetStackLayout())
    for (const auto& var : vars) sink += static_cast<uint64_t>(offset) + var.name.size() + type_text(var.type.GetValue());
  sink += function.GetComment().size();
  for (uint64_t address : function.GetCommentedAddresses()) sink += function.GetCommentForAddress(address).size();
  for (const auto& ref : function.GetAllTagReferences()) sink += ref.addr + (ref.tag ? ref.tag->GetData().size() : 0);
  if (auto symbol = function.GetSymbol()) sink += symbol->GetFullName().size();
  return sink;
}

}  // namespace

void walk_view(BinaryView& view) {
  volatile uint64_t sink = view.GetStart() + view.GetEnd() + view.GetImageBase() + view.GetAddressSize();
  uint8_t bytes[64];
  sink = sink + view.Read(bytes, view.GetEntryPoint(), sizeof bytes) + view.Read(bytes, view.GetStart(), sizeof bytes);
  if (auto platform = view.GetDefaultPlatform()) sink = sink + platform->GetName().size();

  for (const auto& symbol : view.GetSymbols()) {
    sink = sink + symbol->GetAddress() + symbol->GetFullName().size() + symbol->GetRawName().size();
    for (const auto& relocation : view.GetRelocationsAt(symbol->GetAddress())) sink = sink + relocation.target;
  }
  for (const auto& [name, type] : view.GetTypes()) sink = sink + name.GetString().size() + type_text(type);
  for (const auto& [address, variable] : view.GetDataVariables()) sink = sink + address + type_text(variable.type.GetValue());
  for (uint64_t address : view.GetCommentedAddresses()) sink = sink + view.GetCommentForAddress(address).size();
  for (const auto& ref : view.GetDataTagReferences()) sink = sink + ref.addr + (ref.tag ? ref.tag->GetData().size() : 0);
  for (const auto& function : view.GetAnalysisFunctionList()) sink = sink + walk_function(*function);
  for (const auto& library : view.GetTypeLibraries()) {
    for (const auto& entry : library->GetNamedTypes()) sink = sink + type_text(entry.type);
    for (const auto& entry : library->GetNamedObjects()) sink = sink + type_text(entry.type);
  }
}

void open_and_walk(const std::string& path) {
  Ref<BinaryView> view = Load(path, true);
  if (!view) return;
  walk_view(*view);
  view->GetFile()->Close();
}

}  // namespace zbfuzz
