#include "disasm/linear_data.h"

#include <fmt/format.h>

#include "binaryninjacore.h"
#include "types/type_resolver.h"
#include "view/view.h"

namespace bncore {

namespace {

std::string take(char* text) {
  std::string out = text ? text : "";
  BNFreeString(text);
  return out;
}

std::string variable_name(BNBinaryView* view, uint64_t address) {
  std::string name;
  if (BNSymbol* symbol = BNGetSymbolByAddress(view, address, nullptr)) {
    name = take(BNGetSymbolFullName(symbol));
    BNFreeSymbol(symbol);
  }
  return name.empty() ? fmt::format("data_{:x}", address) : name;
}

}  // namespace

std::map<uint64_t, DataVariableLine> data_variable_lines(BNBinaryView* view) {
  std::map<uint64_t, DataVariableLine> out;
  if (!view) return out;
  const TypeResolver resolver(view->types.get());
  size_t count = 0;
  BNDataVariable* vars = BNGetDataVariables(view, &count);
  for (size_t i = 0; i < count; ++i) {
    const BNDataVariable& v = vars[i];
    if (!v.type) continue;
    DataVariableLine line;
    line.address = v.address;
    line.width = resolver.width(v.type);
    line.type = Rc<BNType>::retain(v.type);
    line.name = variable_name(view, v.address);
    out.emplace(v.address, std::move(line));
  }
  BNFreeDataVariables(vars, count);
  return out;
}

}  // namespace bncore
