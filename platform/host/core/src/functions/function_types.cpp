// A function's type, what follows from it (return type, calling convention, parameter
// locations), and its stack variables.
#include "functions/function_types.h"

#include <string>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore.h"
#include "view/view.h"

namespace bncore {

namespace {

template <typename F>
auto locked(BNFunction* f, F&& fn) {
  BNBinaryView* view = f->view;
  if (!view) return fn();
  ViewLock lock(view->lock);
  return fn();
}

std::string take(char* text) {
  std::string out = text ? text : "";
  BNFreeString(text);
  return out;
}

// The type that stands for the function when none was given: void (), the platform's default
// convention, nothing known with any confidence.
Rc<BNType> default_type(BNFunction& f) {
  BNType* void_type = BNCreateVoidType();
  BNReturnValue ret{};
  ret.type = void_type;
  ret.confidence = 0;
  ret.defaultLocation = true;
  BNCallingConventionWithConfidence cc{f.platform ? BNGetPlatformDefaultCallingConvention(f.platform) : nullptr, 0};
  BNBoolWithConfidence var_arg{false, 0};
  BNOffsetWithConfidence stack{0, 0};
  BNType* type = BNCreateFunctionType(&ret, &cc, nullptr, 0, &var_arg, &stack);
  if (cc.convention) BNFreeCallingConvention(cc.convention);
  BNFreeType(void_type);
  return Rc<BNType>::adopt(type);
}

}  // namespace

Rc<BNType> function_type(BNFunction& f) {
  return locked(&f, [&]() -> Rc<BNType> {
    if (f.user_type) return f.user_type;
    if (f.auto_type) return f.auto_type;
    return default_type(f);
  });
}

FunctionSignature function_signature(BNFunction& f) {
  FunctionSignature sig;
  Rc<BNType> type = function_type(f);
  if (!type) return sig;
  BNTypeWithConfidence ret = BNGetChildType(type.get());
  sig.return_type = ret.type ? take(BNGetTypeString(ret.type, f.platform, NoTokenEscapingType)) : "void";
  if (ret.type) BNFreeType(ret.type);
  size_t count = 0;
  BNFunctionParameter* params = BNGetTypeParameters(type.get(), &count);
  for (size_t i = 0; i < count; ++i) {
    std::string text = params[i].type ? take(BNGetTypeString(params[i].type, f.platform, NoTokenEscapingType)) : "";
    sig.parameters.emplace_back(std::move(text), params[i].name ? params[i].name : "");
  }
  BNFreeTypeParameterList(params, count);
  sig.variable_arguments = BNTypeHasVariableArguments(type.get()).value;
  return sig;
}

}  // namespace bncore

using namespace bncore;

namespace {

void set_type(BNFunction* f, BNType* type, bool user) {
  if (!f) return;
  if (type && BNGetTypeClass(type) != FunctionTypeClass) return;
  locked(f, [&] {
    (user ? f->user_type : f->auto_type) = Rc<BNType>::retain(type);
    return 0;
  });
}

void create_stack_variable(BNFunction* f, int64_t offset, const BNTypeWithConfidence* type, const char* name,
                           bool user) {
  if (!f) return;
  locked(f, [&] {
    StackVariable v;
    v.name = from_c(name);
    if (type) {
      v.type = Rc<BNType>::retain(type->type);
      v.confidence = type->confidence;
    }
    (user ? f->user_stack : f->auto_stack)[offset] = std::move(v);
    return 0;
  });
}

}  // namespace

extern "C" {

BNType* BNGetFunctionType(BNFunction* function) {
  if (!function) return nullptr;
  return BN_GUARD(function_type(*function).leak(), nullptr);
}

void BNSetFunctionUserType(BNFunction* function, BNType* type) { BN_GUARD((set_type(function, type, true), 0), 0); }
void BNSetFunctionAutoType(BNFunction* function, BNType* type) { BN_GUARD((set_type(function, type, false), 0), 0); }
bool BNFunctionHasUserType(BNFunction* function) {
  return function && locked(function, [&] { return static_cast<bool>(function->user_type); });
}

BNTypeWithConfidence BNGetFunctionReturnType(BNFunction* function) {
  if (!function) return {nullptr, 0};
  return guard(__func__, [&] { return BNGetChildType(function_type(*function).get()); }, BNTypeWithConfidence{nullptr, 0});
}

BNCallingConventionWithConfidence BNGetFunctionCallingConvention(BNFunction* function) {
  if (!function) return {nullptr, 0};
  return guard(__func__, [&] { return BNGetTypeCallingConvention(function_type(*function).get()); },
               BNCallingConventionWithConfidence{nullptr, 0});
}

BNBoolWithConfidence BNFunctionHasVariableArguments(BNFunction* function) {
  if (!function) return {false, 0};
  return guard(__func__, [&] { return BNTypeHasVariableArguments(function_type(*function).get()); },
               BNBoolWithConfidence{false, 0});
}

BNParameterVariablesWithConfidence BNGetFunctionParameterVariables(BNFunction* function) {
  BNParameterVariablesWithConfidence out{nullptr, 0, 0};
  if (!function) return out;
  return guard(__func__, [&] {
    Rc<BNType> type = function_type(*function);
    size_t count = 0;
    BNFunctionParameter* params = BNGetTypeParameters(type.get(), &count);
    out.vars = new BNVariable[count + 1];
    uint8_t confidence = 255;
    for (size_t i = 0; i < count; ++i) {
      if (params[i].location.valid) out.vars[out.count++] = params[i].location.variable;
      confidence = std::min(confidence, params[i].typeConfidence);
    }
    out.confidence = count ? confidence : 0;
    BNFreeTypeParameterList(params, count);
    return out;
  }, out);
}

void BNFreeParameterVariables(BNParameterVariablesWithConfidence* vars) {
  if (!vars) return;
  delete[] vars->vars;
  vars->vars = nullptr;
  vars->count = 0;
}

void BNCreateUserStackVariable(BNFunction* function, int64_t offset, const BNTypeWithConfidence* type, const char* name) {
  BN_GUARD((create_stack_variable(function, offset, type, name, true), 0), 0);
}
void BNCreateAutoStackVariable(BNFunction* function, int64_t offset, const BNTypeWithConfidence* type, const char* name) {
  BN_GUARD((create_stack_variable(function, offset, type, name, false), 0), 0);
}
void BNDeleteUserStackVariable(BNFunction* function, int64_t offset) {
  if (function) locked(function, [&] { return function->user_stack.erase(offset); });
}
void BNDeleteAutoStackVariable(BNFunction* function, int64_t offset) {
  if (function) locked(function, [&] { return function->auto_stack.erase(offset); });
}

BNVariableNameAndType* BNGetStackLayout(BNFunction* function, size_t* count) {
  size_t dummy = 0;
  if (!count) count = &dummy;
  *count = 0;
  if (!function) return nullptr;
  return guard(__func__, [&] {
    return locked(function, [&] {
      std::map<int64_t, std::vector<std::pair<const StackVariable*, bool>>> layout;
      for (const auto& [offset, v] : function->user_stack) layout[offset].push_back({&v, false});
      for (const auto& [offset, v] : function->auto_stack) layout[offset].push_back({&v, true});
      size_t n = function->user_stack.size() + function->auto_stack.size();
      auto* out = new BNVariableNameAndType[n + 1]{};
      size_t i = 0;
      for (const auto& [offset, list] : layout) {
        uint32_t index = 0;
        for (const auto& [v, is_auto] : list) {
          out[i].var = {StackVariableSourceType, index++, offset};
          out[i].type = v->type.share();
          out[i].typeConfidence = v->confidence;
          out[i].name = alloc_string(v->name);
          out[i].autoDefined = is_auto;
          ++i;
        }
      }
      *count = i;
      return out;
    });
  }, nullptr);
}

void BNFreeVariableNameAndTypeList(BNVariableNameAndType* vars, size_t count) {
  if (!vars) return;
  for (size_t i = 0; i < count; ++i) {
    BNFreeType(vars[i].type);
    BNFreeString(vars[i].name);
  }
  delete[] vars;
}

}
