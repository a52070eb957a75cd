#pragma once
// What this subsystem keeps per view: symbols, data variables, tags, comments at addresses and the
// relocations the loader applied. Guarded by the view's lock.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "symbols/data_variables.h"
#include "symbols/relocations.h"
#include "symbols/symbol_table.h"
#include "symbols/tags.h"

namespace bncore {

struct ViewSymbols {
  ViewSymbols();
  ~ViewSymbols();

  SymbolTable symbols;
  DataVariables data_variables;
  std::map<uint64_t, std::string> comments;
  ViewTags tags;
  RelocationTable relocations;
};

}  // namespace bncore
