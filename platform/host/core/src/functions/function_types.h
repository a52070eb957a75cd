#pragma once
// A function's type as the linear view prints it.
#include <string>
#include <utility>
#include <vector>

#include "functions/function.h"

namespace bncore {

struct FunctionSignature {
  std::string return_type = "void";
  std::vector<std::pair<std::string, std::string>> parameters;  // type text, name
  bool variable_arguments = false;
};

// The user type, else the auto type, else the default type (never null).
Rc<BNType> function_type(BNFunction& function);
FunctionSignature function_signature(BNFunction& function);

}  // namespace bncore
