#pragma once
// What a function is called: its symbol's name, or "sub_<hex address>".
#include <string>

#include "functions/function.h"

namespace bncore {

std::string default_function_name(uint64_t start);
// Counted: the view's function symbol at the start, or a new auto symbol named as above.
BNSymbol* function_symbol(BNFunction& function);
std::string function_name(BNFunction& function);

}  // namespace bncore
