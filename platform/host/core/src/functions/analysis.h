#pragma once
// The core's own analysis: functions are created at known code addresses and their basic blocks
// found by recursive descent. Everything runs on the caller's thread.
#include <cstddef>
#include <cstdint>

#include "base/object.h"
#include "binaryninjacore/base.h"
#include "functions/function.h"

namespace bncore {

// Creates functions at the view's entry point and at each of its function symbols, then
// analyses them. Loaders call this when asked to update the analysis.
void run_initial_analysis(BNBinaryView* view);

// Analyses every function of the view whose blocks are out of date.
void update_analysis(BNBinaryView* view);

// Brings one function's blocks up to date (nothing to do when they are).
void ensure_analysed(BNFunction& function);

// The function at `address` for `platform` (null: the view's default platform), created when
// there is none. Null when the view has no platform to use or the address is not mapped.
// An ARM address with the low bit set, or any address on a Thumb platform, is taken as Thumb code.
Rc<BNFunction> get_or_create_function(BNBinaryView* view, BNPlatform* platform, uint64_t address,
                                      bool user);

// Length of the instruction at `address`, 0 when nothing decodes there.
size_t instruction_length(BNBinaryView* view, BNArchitecture* arch, uint64_t address);

}  // namespace bncore
