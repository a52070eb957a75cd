#pragma once
// Which symbol bindings make a function or a variable visible outside its file.
#include "binaryninjacore.h"

namespace dwarf_plugin {

inline bool is_external(BNSymbolBinding binding) { return binding == GlobalBinding || binding == WeakBinding; }

}  // namespace dwarf_plugin
