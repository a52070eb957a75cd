/*
 * Describes the load-configuration directory's members as constexpr data built by two helpers.
 * `fixed` marks a member that is always present, optionally tied to one layout. `optional` ties a
 * member to the parsed-directory field that decides its presence, and applies to both layouts.
 * members() exposes the array as a span. update_loadconfig_ty walks it in order, so the array
 * order becomes the structure's member order.
 */
#include "analysis/pe/load_configuration_layout.h"

#include <array>

namespace analysis_plugin::pe::load_config_layout {

namespace {

using F = ZUVO::PE::LoadConfiguration::FIELD;
using T = MemberType;
using V = Variant;

// Members that are always there, then those that need their field.
constexpr Member fixed(std::string_view name, T type, V variant = V::Both) {
  // The field is never read for these members, because `always` is true and skips the field check.
  return Member{name, type, true, F::SIZE, variant};
}
constexpr Member optional(std::string_view name, T type, F field) {
  // Every optional member belongs to both layouts. Any width difference between PE32 and PE32+
  // comes from the pointer-sized member types.
  return Member{name, type, false, field, V::Both};
}

// ProcessHeapFlags appears twice with opposite variants, so each layout gets it exactly once. PE32
// places it before ProcessAffinityMask, and PE32+ after.
constexpr std::array MEMBERS{
    fixed("Size", T::U32),
    fixed("TimeDateStamp", T::U32),
    fixed("MajorVersion", T::U16),
    fixed("MinorVersion", T::U16),
    fixed("GlobalFlagsClear", T::U32),
    fixed("GlobalFlagsSet", T::U32),
    fixed("CriticalSectionDefaultTimeout", T::U32),
    fixed("DeCommitFreeBlockThreshold", T::UIntPtr),
    fixed("DeCommitTotalFreeThreshold", T::UIntPtr),
    fixed("LockPrefixTable", T::VoidPtr),
    fixed("MaximumAllocationSize", T::UIntPtr),
    fixed("VirtualMemoryThreshold", T::UIntPtr),
    // The two layouts order these two differently.
    fixed("ProcessHeapFlags", T::U32, V::PE32Only),
    fixed("ProcessAffinityMask", T::UIntPtr),
    fixed("ProcessHeapFlags", T::U32, V::PE32PlusOnly),
    fixed("CSDVersion", T::U16),
    fixed("DependentLoadFlags", T::U16),
    fixed("EditList", T::VoidPtr),
    fixed("SecurityCookie", T::VoidPtr),
    optional("SEHandlerTable", T::PtrToUIntPtr, F::SE_HANDLER_TABLE),
    optional("SEHandlerCount", T::UIntPtr, F::SE_HANDLER_COUNT),
    optional("GuardCFCheckFunctionPointer", T::PtrToFuncPtr, F::GUARD_CF_CHECK_FUNCTION_POINTER),
    optional("GuardCFDispatchFunctionPointer", T::PtrToFuncPtr,
             F::GUARD_CF_DISPATCH_FUNCTION_POINTER),
    optional("GuardCFFunctionTable", T::PtrToU32, F::GUARD_CF_FUNCTION_TABLE),
    optional("GuardCFFunctionCount", T::UIntPtr, F::GUARD_CF_FUNCTION_COUNT),
    optional("GuardFlags", T::GuardFlags, F::GUARD_FLAGS),
    // The whole 12-byte record is there exactly when its last field is.
    optional("CodeIntegrity", T::CodeIntegrity, F::CODE_INTEGRITY_RESERVED),
    optional("GuardAddressTakenIatEntryTable", T::VoidPtr, F::GUARD_ADDRESS_TAKEN_IAT_ENTRY_TABLE),
    optional("GuardAddressTakenIatEntryCount", T::UIntPtr, F::GUARD_ADDRESS_TAKEN_IAT_ENTRY_COUNT),
    optional("GuardLongJumpTargetTable", T::VoidPtr, F::GUARD_LONG_JUMP_TARGET_TABLE),
    optional("GuardLongJumpTargetCount", T::UIntPtr, F::GUARD_LONG_JUMP_TARGET_COUNT),
    optional("DynamicValueRelocTable", T::VoidPtr, F::DYNAMIC_VALUE_RELOC_TABLE),
    optional("CHPEMetadataPointer", T::CHPEMetadata, F::CHPE_METADATA_POINTER),
    optional("GuardRFFailureRoutine", T::PtrToFuncPtr, F::GUARD_RF_FAILURE_ROUTINE),
    optional("GuardRFFailureRoutineFunctionPointer", T::PtrToFuncPtr,
             F::GUARD_RF_FAILURE_ROUTINE_FUNCTION_POINTER),
    optional("DynamicValueRelocTableOffset", T::RVA, F::DYNAMIC_VALUE_RELOC_TABLE_OFFSET),
    optional("DynamicValueRelocTableSection", T::U16, F::DYNAMIC_VALUE_RELOC_TABLE_SECTION),
    optional("Reserved2", T::U16, F::RESERVED2),
    optional("GuardRFVerifyStackPointerFunctionPointer", T::PtrToFuncPtr,
             F::GUARD_RF_VERIFY_STACK_POINTER_FUNCTION_POINTER),
    optional("HotPatchTableOffset", T::RVA, F::HOT_PATCH_TABLE_OFFSET),
    optional("Reserved3", T::U32, F::RESERVED3),
    optional("EnclaveConfigurationPointer", T::VoidPtr, F::ENCLAVE_CONFIGURATION_POINTER),
    optional("VolatileMetadataPointer", T::VoidPtr, F::VOLATILE_METADATA_POINTER),
    optional("GuardEHContinuationTable", T::VoidPtr, F::GUARD_EH_CONTINUATION_TABLE),
    optional("GuardEHContinuationCount", T::UIntPtr, F::GUARD_EH_CONTINUATION_COUNT),
    optional("GuardXFGCheckFunctionPointer", T::PtrToFuncPtr, F::GUARD_XFG_CHECK_FUNCTION_POINTER),
    optional("GuardXFGDispatchFunctionPointer", T::PtrToFuncPtr,
             F::GUARD_XFG_DISPATCH_FUNCTION_POINTER),
    optional("GuardXFGTableDispatchFunctionPointer", T::PtrToFuncPtr,
             F::GUARD_XFG_TABLE_DISPATCH_FUNCTION_POINTER),
    optional("CastGuardOsDeterminedFailureMode", T::PtrToFuncPtr,
             F::CAST_GUARD_OS_DETERMINED_FAILURE_MODE),
    optional("GuardMemcpyFunctionPointer", T::PtrToFuncPtr, F::GUARD_MEMCPY_FUNCTION_POINTER),
    optional("UmaFunctionPointers", T::PtrToFuncPtr, F::UMA_FUNCTION_POINTERS),
};

}  // namespace

// The span views a static array, so it stays valid for the whole program.
std::span<const Member> members() { return MEMBERS; }

}  // namespace analysis_plugin::pe::load_config_layout
