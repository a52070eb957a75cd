/*
 * Implements the placement helpers shared by all passes. Every define path first goes through
 * claim or a replace_if check, then through define, which sets the type at full confidence and,
 * when named, adds an auto data symbol in the internal namespace. get_defined_var treats a
 * void-typed variable as an empty address, so such placeholders never block a definition.
 */
#include "analysis/analyzer_base.h"

#include <algorithm>
#include <utility>

#include "analysis/log.h"
#include "binaryninja/to_string.hpp"

namespace analysis_plugin {

using BinaryNinja::Confidence;
using BinaryNinja::DataVariable;
using BinaryNinja::Ref;
using BinaryNinja::Type;

std::optional<DataVariable> AnalyzerBase::get_defined_var(uint64_t addr) {
  DataVariable var;
  if (!bv_->GetDataVariableAtAddress(addr, var)) return std::nullopt;
  const Ref<Type>& type = var.type.GetValue();
  if (BNGetTypeClass(type ? type->GetObject() : nullptr) == VoidTypeClass) return std::nullopt;
  return var;
}

bool AnalyzerBase::claim(uint64_t addr, bool force) {
  // Only a forced claim removes the variable; in both cases the check after it decides.
  if (force) BNUndefineDataVariable(bv_->GetObject(), addr, false);
  std::optional<DataVariable> existing = get_defined_var(addr);
  if (!existing) return true;
  log().debug("Type '{}' already defined at 0x{:016x}", binaryninja::to_string(existing->type.GetValue()->GetTypeName()),
              addr);
  return false;
}

uint64_t AnalyzerBase::count_within_view(uint64_t addr, uint64_t width, uint64_t count) const {
  const uint64_t end = bv_->GetEnd();
  // A zero width would divide by zero, and an address at or past the end leaves no room. Example:
  // end 0x1000, addr 0xFF0, width 8, count 100 gives min(100, 0x10 / 8) = 2.
  if (width == 0 || addr >= end) return 0;
  return std::min(count, (end - addr) / width);
}

void AnalyzerBase::define(uint64_t addr, const Ref<Type>& type, const std::optional<std::string>& name) {
  // A type table without the requested type yields null: nothing to define.
  if (!type) return;
  // The type is set at confidence 255, the highest a confidence byte holds.
  BNTypeWithConfidence typed{type->GetObject(), 255};
  if (!name) {
    BNDefineDataVariable(bv_->GetObject(), addr, &typed);
    return;
  }
  BinaryNinja::Symbol symbol(DataSymbol, *name, addr, NoBinding, BinaryNinja::NameSpace("BNINTERNALNAMESPACE"), 0);
  BNPlatform* platform = BNGetDefaultPlatform(bv_->GetObject());
  // The define call and the platform lookup each return a handle, and both are released here. The
  // platform is null when the view has no default platform.
  BNSymbol* defined = BNDefineAutoSymbolAndVariableOrFunction(bv_->GetObject(), platform, symbol.GetObject(), &typed);
  if (defined) BNFreeSymbol(defined);
  if (platform) BNFreePlatform(platform);
}

void AnalyzerBase::define_type_at(uint64_t addr, const Ref<Type>& type, std::optional<std::string> name, bool force) {
  if (claim(addr, force)) define(addr, type, name);
}

void AnalyzerBase::define_type_at(uint64_t addr, const Ref<Type>& type,
                                  const std::function<bool(DataVariable&)>& replace_if,
                                  std::optional<std::string> name) {
  // Unlike the forcing overload, this one hands the existing variable to the predicate and
  // undefines it only when the predicate accepts it. An empty address is defined directly.
  if (std::optional<DataVariable> existing = get_defined_var(addr)) {
    if (!replace_if(*existing)) return;
    BNUndefineDataVariable(bv_->GetObject(), addr, false);
  }
  define(addr, type, name);
}

void AnalyzerBase::define_struct_at(uint64_t addr, const Ref<Type>& type, std::optional<std::string> name,
                                    bool force) {
  define_type_at(addr, type, std::move(name), force);
}

void AnalyzerBase::define_array_at(uint64_t addr, const Ref<Type>& element, size_t count,
                                   std::optional<std::string> name, bool force) {
  // Count and element are checked before claim, so a forced call that would define nothing does
  // not first remove the existing variable.
  if (count == 0 || !element || !claim(addr, force)) return;
  define(addr, Type::ArrayType(Confidence<Ref<Type>>(element, 255), count), name);
}

void AnalyzerBase::define_blob(uint64_t addr, size_t size, std::optional<std::string> name, bool force) {
  // The element is an unsigned 1-byte integer at full confidence, so a blob shows as a byte array.
  define_array_at(addr, Type::IntegerType(1, Confidence<bool>(false, 255), "uint8_t"), size, std::move(name), force);
}

}  // namespace analysis_plugin
