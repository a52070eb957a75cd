#pragma once
// Conversions between the API's type records and the core's C structures.
#include <vector>

#include "binaryninjaapi.h"

namespace BinaryNinja::detail {

inline BNBoolWithConfidence bool_to_c(const Confidence<bool>& v) { return {v.GetValue(), v.GetConfidence()}; }
inline Confidence<bool> bool_from_c(const BNBoolWithConfidence& v) { return Confidence<bool>(v.value, v.confidence); }

// Borrows the handle: valid as long as `type` lives.
BNTypeWithConfidence type_to_c(const Confidence<Ref<Type>>& type);
// Takes over the reference the core handed out.
Confidence<Ref<Type>> take_type(const BNTypeWithConfidence& type);
Ref<Type> wrap_type(BNType* type);
// Copy out and release core lists.
std::vector<FunctionParameter> take_parameters(BNFunctionParameter* params, size_t count);
std::vector<StructureMember> take_members(BNStructureMember* members, size_t count);
std::vector<EnumerationMember> take_enum_members(BNEnumerationMember* members, size_t count);

}  // namespace BinaryNinja::detail
