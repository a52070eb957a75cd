#include "disasm/linear_data.h"

#include <fmt/format.h>

#include "binaryninjacore.h"
#include "view/view.h"

namespace bncore {

namespace {

std::string take(char* text) {
  std::string out = text ? text : "";
  BNFreeString(text);
  return out;
}

bool shows_as_integer(BNTypeClass cls) {
  return cls == IntegerTypeClass || cls == PointerTypeClass || cls == EnumerationTypeClass || cls == BoolTypeClass;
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
  size_t count = 0;
  BNDataVariable* vars = BNGetDataVariables(view, &count);
  for (size_t i = 0; i < count; ++i) {
    const BNDataVariable& v = vars[i];
    if (!v.type) continue;
    DataVariableLine line;
    line.width = BNGetTypeWidth(v.type);
    line.type_text = take(BNGetTypeString(v.type, view->default_platform, NoTokenEscapingType));
    line.name = variable_name(view, v.address);
    if (shows_as_integer(BNGetTypeClass(v.type)) && line.width >= 1 && line.width <= 8) line.integer_width = line.width;
    out.emplace(v.address, std::move(line));
  }
  BNFreeDataVariables(vars, count);
  return out;
}

}  // namespace bncore
