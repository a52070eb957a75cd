#include "functions/function_types.h"

namespace bncore {

FunctionSignature function_signature(BNFunction&) { return {}; }

}  // namespace bncore
