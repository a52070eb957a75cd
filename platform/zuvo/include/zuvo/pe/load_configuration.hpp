#pragma once
// The load-configuration directory of a PE image and the hybrid-code (CHPE / ARM64EC) metadata it
// may point to. Every field after Size is optional: it is present only when it lies entirely
// within the directory's Size field and within the bytes of the file.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ZUVO::PE {

// X(ENUM, accessor, "Name", offset in PE32, offset in PE32+, width in PE32, width in PE32+)
// Widths of 0 mean "pointer-sized" (4 in PE32, 8 in PE32+) and are spelled out as 4 / 8 here.
#define ZUVO_PE_LOAD_CONFIG_FIELDS(X)                                                            \
  X(SIZE, size, "Size", 0x00, 0x00, 4, 4)                                                        \
  X(TIME_DATE_STAMP, timedatestamp, "TimeDateStamp", 0x04, 0x04, 4, 4)                           \
  X(MAJOR_VERSION, major_version, "MajorVersion", 0x08, 0x08, 2, 2)                              \
  X(MINOR_VERSION, minor_version, "MinorVersion", 0x0A, 0x0A, 2, 2)                              \
  X(GLOBAL_FLAGS_CLEAR, global_flags_clear, "GlobalFlagsClear", 0x0C, 0x0C, 4, 4)                \
  X(GLOBAL_FLAGS_SET, global_flags_set, "GlobalFlagsSet", 0x10, 0x10, 4, 4)                      \
  X(CRITICAL_SECTION_DEFAULT_TIMEOUT, critical_section_default_timeout,                          \
    "CriticalSectionDefaultTimeout", 0x14, 0x14, 4, 4)                                           \
  X(DECOMMIT_FREE_BLOCK_THRESHOLD, decommit_free_block_threshold, "DeCommitFreeBlockThreshold",  \
    0x18, 0x18, 4, 8)                                                                            \
  X(DECOMMIT_TOTAL_FREE_THRESHOLD, decommit_total_free_threshold, "DeCommitTotalFreeThreshold",  \
    0x1C, 0x20, 4, 8)                                                                            \
  X(LOCK_PREFIX_TABLE, lock_prefix_table, "LockPrefixTable", 0x20, 0x28, 4, 8)                   \
  X(MAXIMUM_ALLOCATION_SIZE, maximum_allocation_size, "MaximumAllocationSize", 0x24, 0x30, 4, 8) \
  X(VIRTUAL_MEMORY_THRESHOLD, virtual_memory_threshold, "VirtualMemoryThreshold", 0x28, 0x38, 4, \
    8)                                                                                           \
  X(PROCESS_HEAP_FLAGS, process_heap_flags, "ProcessHeapFlags", 0x2C, 0x48, 4, 4)                \
  X(PROCESS_AFFINITY_MASK, process_affinity_mask, "ProcessAffinityMask", 0x30, 0x40, 4, 8)       \
  X(CSD_VERSION, csd_version, "CSDVersion", 0x34, 0x4C, 2, 2)                                    \
  X(DEPENDENT_LOAD_FLAGS, dependent_load_flags, "DependentLoadFlags", 0x36, 0x4E, 2, 2)          \
  X(EDIT_LIST, editlist, "EditList", 0x38, 0x50, 4, 8)                                           \
  X(SECURITY_COOKIE, security_cookie, "SecurityCookie", 0x3C, 0x58, 4, 8)                        \
  X(SE_HANDLER_TABLE, se_handler_table, "SEHandlerTable", 0x40, 0x60, 4, 8)                      \
  X(SE_HANDLER_COUNT, se_handler_count, "SEHandlerCount", 0x44, 0x68, 4, 8)                      \
  X(GUARD_CF_CHECK_FUNCTION_POINTER, guard_cf_check_function_pointer,                            \
    "GuardCFCheckFunctionPointer", 0x48, 0x70, 4, 8)                                             \
  X(GUARD_CF_DISPATCH_FUNCTION_POINTER, guard_cf_dispatch_function_pointer,                      \
    "GuardCFDispatchFunctionPointer", 0x4C, 0x78, 4, 8)                                          \
  X(GUARD_CF_FUNCTION_TABLE, guard_cf_function_table, "GuardCFFunctionTable", 0x50, 0x80, 4, 8)  \
  X(GUARD_CF_FUNCTION_COUNT, guard_cf_function_count, "GuardCFFunctionCount", 0x54, 0x88, 4, 8)  \
  X(GUARD_FLAGS, guard_flags, "GuardFlags", 0x58, 0x90, 4, 4)                                    \
  X(CODE_INTEGRITY_FLAGS, code_integrity_flags, "CodeIntegrity.Flags", 0x5C, 0x94, 2, 2)         \
  X(CODE_INTEGRITY_CATALOG, code_integrity_catalog, "CodeIntegrity.Catalog", 0x5E, 0x96, 2, 2)   \
  X(CODE_INTEGRITY_CATALOG_OFFSET, code_integrity_catalog_offset, "CodeIntegrity.CatalogOffset", \
    0x60, 0x98, 4, 4)                                                                            \
  X(CODE_INTEGRITY_RESERVED, code_integrity_reserved, "CodeIntegrity.Reserved", 0x64, 0x9C, 4,   \
    4)                                                                                           \
  X(GUARD_ADDRESS_TAKEN_IAT_ENTRY_TABLE, guard_address_taken_iat_entry_table,                    \
    "GuardAddressTakenIatEntryTable", 0x68, 0xA0, 4, 8)                                          \
  X(GUARD_ADDRESS_TAKEN_IAT_ENTRY_COUNT, guard_address_taken_iat_entry_count,                    \
    "GuardAddressTakenIatEntryCount", 0x6C, 0xA8, 4, 8)                                          \
  X(GUARD_LONG_JUMP_TARGET_TABLE, guard_long_jump_target_table, "GuardLongJumpTargetTable",      \
    0x70, 0xB0, 4, 8)                                                                            \
  X(GUARD_LONG_JUMP_TARGET_COUNT, guard_long_jump_target_count, "GuardLongJumpTargetCount",      \
    0x74, 0xB8, 4, 8)                                                                            \
  X(DYNAMIC_VALUE_RELOC_TABLE, dynamic_value_reloc_table, "DynamicValueRelocTable", 0x78, 0xC0,  \
    4, 8)                                                                                        \
  X(CHPE_METADATA_POINTER, chpe_metadata_pointer, "CHPEMetadataPointer", 0x7C, 0xC8, 4, 8)       \
  X(GUARD_RF_FAILURE_ROUTINE, guard_rf_failure_routine, "GuardRFFailureRoutine", 0x80, 0xD0, 4,  \
    8)                                                                                           \
  X(GUARD_RF_FAILURE_ROUTINE_FUNCTION_POINTER, guard_rf_failure_routine_function_pointer,        \
    "GuardRFFailureRoutineFunctionPointer", 0x84, 0xD8, 4, 8)                                    \
  X(DYNAMIC_VALUE_RELOC_TABLE_OFFSET, dynamic_value_reloc_table_offset,                          \
    "DynamicValueRelocTableOffset", 0x88, 0xE0, 4, 4)                                            \
  X(DYNAMIC_VALUE_RELOC_TABLE_SECTION, dynamic_value_reloc_table_section,                        \
    "DynamicValueRelocTableSection", 0x8C, 0xE4, 2, 2)                                           \
  X(RESERVED2, reserved2, "Reserved2", 0x8E, 0xE6, 2, 2)                                         \
  X(GUARD_RF_VERIFY_STACK_POINTER_FUNCTION_POINTER,                                              \
    guard_rf_verify_stack_pointer_function_pointer, "GuardRFVerifyStackPointerFunctionPointer",  \
    0x90, 0xE8, 4, 8)                                                                            \
  X(HOT_PATCH_TABLE_OFFSET, hotpatch_table_offset, "HotPatchTableOffset", 0x94, 0xF0, 4, 4)      \
  X(RESERVED3, reserved3, "Reserved3", 0x98, 0xF4, 4, 4)                                         \
  X(ENCLAVE_CONFIGURATION_POINTER, enclave_configuration_ptr, "EnclaveConfigurationPointer",     \
    0x9C, 0xF8, 4, 8)                                                                            \
  X(VOLATILE_METADATA_POINTER, volatile_metadata_pointer, "VolatileMetadataPointer", 0xA0,       \
    0x100, 4, 8)                                                                                 \
  X(GUARD_EH_CONTINUATION_TABLE, guard_eh_continuation_table, "GuardEHContinuationTable", 0xA4,  \
    0x108, 4, 8)                                                                                 \
  X(GUARD_EH_CONTINUATION_COUNT, guard_eh_continuation_count, "GuardEHContinuationCount", 0xA8,  \
    0x110, 4, 8)                                                                                 \
  X(GUARD_XFG_CHECK_FUNCTION_POINTER, guard_xfg_check_function_pointer,                          \
    "GuardXFGCheckFunctionPointer", 0xAC, 0x118, 4, 8)                                           \
  X(GUARD_XFG_DISPATCH_FUNCTION_POINTER, guard_xfg_dispatch_function_pointer,                    \
    "GuardXFGDispatchFunctionPointer", 0xB0, 0x120, 4, 8)                                        \
  X(GUARD_XFG_TABLE_DISPATCH_FUNCTION_POINTER, guard_xfg_table_dispatch_function_pointer,        \
    "GuardXFGTableDispatchFunctionPointer", 0xB4, 0x128, 4, 8)                                   \
  X(CAST_GUARD_OS_DETERMINED_FAILURE_MODE, cast_guard_os_determined_failure_mode,                \
    "CastGuardOsDeterminedFailureMode", 0xB8, 0x130, 4, 8)                                       \
  X(GUARD_MEMCPY_FUNCTION_POINTER, guard_memcpy_function_pointer, "GuardMemcpyFunctionPointer",  \
    0xBC, 0x138, 4, 8)                                                                           \
  X(UMA_FUNCTION_POINTERS, uma_function_pointers, "UmaFunctionPointers", 0xC0, 0x140, 4, 8)

// The code-integrity record embedded in the directory.
struct CodeIntegrity {
  uint16_t flags = 0;
  uint16_t catalog = 0;
  uint32_t catalog_offset = 0;
  uint32_t reserved = 0;
};

// Hybrid-code metadata that CHPEMetadataPointer leads to.
class CHPEMetadata {
public:
  enum class KIND : uint32_t { UNKNOWN = 0, ARM64 = 1, X86 = 2 };

  virtual ~CHPEMetadata() = default;
  virtual KIND kind() const = 0;
  virtual uint32_t version() const = 0;

  // File offset and image RVA of the record.
  uint64_t offset() const { return offset_; }
  uint32_t rva() const { return rva_; }

protected:
  uint64_t offset_ = 0;
  uint32_t rva_ = 0;
  friend class LoadConfigurationReader;
};

// IMAGE_ARM64EC_METADATA: the ARM64EC (and ARM64X) image metadata. Fields after
// __os_arm64x_dispatch_fptr and AuxiliaryIATCopy belong to version 2 and read as 0 before it.
class CHPEMetadataARM64 : public CHPEMetadata {
public:
  // One entry of the code map: the kind of code (0 ARM64, 1 ARM64EC, 2 x64) of an RVA range.
  struct range_entry_t {
    enum class TYPE : uint32_t { ARM64 = 0, ARM64EC = 1, AMD64 = 2, UNKNOWN = 3 };
    uint32_t start_offset = 0;  // the raw first word: type in its low two bits
    uint32_t length = 0;
    TYPE type() const { return TYPE(start_offset & 3u); }
    uint32_t start() const { return start_offset & ~3u; }
    uint32_t end() const { return start() + length; }
  };
  struct code_range_entry_point_t {
    uint32_t start_rva = 0;
    uint32_t end_rva = 0;
    uint32_t entrypoint = 0;
  };
  struct redirection_entry_t {
    uint32_t src = 0;
    uint32_t dst = 0;
  };

  // Sizes of the record of each version.
  static constexpr uint32_t V1_SIZE = 80;
  static constexpr uint32_t V2_SIZE = 92;

  KIND kind() const override { return KIND::ARM64; }
  uint32_t version() const override { return version_; }

  uint32_t code_map() const { return code_map_; }
  uint32_t code_map_count() const { return code_map_count_; }
  uint32_t code_ranges_to_entrypoints() const { return code_ranges_to_entrypoints_; }
  uint32_t redirection_metadata() const { return redirection_metadata_; }
  uint32_t os_arm64x_dispatch_call_no_redirect() const { return dispatch_call_no_redirect_; }
  uint32_t os_arm64x_dispatch_ret() const { return dispatch_ret_; }
  uint32_t os_arm64x_dispatch_call() const { return dispatch_call_; }
  uint32_t os_arm64x_dispatch_icall() const { return dispatch_icall_; }
  uint32_t os_arm64x_dispatch_icall_cfg() const { return dispatch_icall_cfg_; }
  uint32_t alternate_entry_point() const { return alternate_entry_point_; }
  uint32_t auxiliary_iat() const { return auxiliary_iat_; }
  uint32_t code_ranges_to_entry_points_count() const { return code_ranges_to_entry_points_count_; }
  uint32_t redirection_metadata_count() const { return redirection_metadata_count_; }
  uint32_t get_x64_information_function_pointer() const { return get_x64_info_; }
  uint32_t set_x64_information_function_pointer() const { return set_x64_info_; }
  uint32_t extra_rfe_table() const { return extra_rfe_table_; }
  uint32_t extra_rfe_table_size() const { return extra_rfe_table_size_; }
  uint32_t os_arm64x_dispatch_fptr() const { return dispatch_fptr_; }
  uint32_t auxiliary_iat_copy() const { return auxiliary_iat_copy_; }
  uint32_t auxiliary_delay_import() const { return aux_delayload_iat_; }
  uint32_t auxiliary_delay_import_copy() const { return aux_delayload_iat_copy_; }
  uint32_t bitfield_info() const { return reserved_bitfield_; }

  // The three tables, decoded as far as the file holds them (each capped by the bytes there are
  // and by the parser's entry limit).
  const std::vector<range_entry_t>& code_ranges() const { return code_ranges_; }
  const std::vector<code_range_entry_point_t>& code_range_entry_points() const {
    return entry_points_;
  }
  const std::vector<redirection_entry_t>& redirections() const { return redirections_; }

private:
  friend class LoadConfigurationReader;
  uint32_t version_ = 0, code_map_ = 0, code_map_count_ = 0, code_ranges_to_entrypoints_ = 0,
           redirection_metadata_ = 0, dispatch_call_no_redirect_ = 0, dispatch_ret_ = 0,
           dispatch_call_ = 0, dispatch_icall_ = 0, dispatch_icall_cfg_ = 0,
           alternate_entry_point_ = 0, auxiliary_iat_ = 0, code_ranges_to_entry_points_count_ = 0,
           redirection_metadata_count_ = 0, get_x64_info_ = 0, set_x64_info_ = 0,
           extra_rfe_table_ = 0, extra_rfe_table_size_ = 0, dispatch_fptr_ = 0,
           auxiliary_iat_copy_ = 0, aux_delayload_iat_ = 0, aux_delayload_iat_copy_ = 0,
           reserved_bitfield_ = 0;
  std::vector<range_entry_t> code_ranges_;
  std::vector<code_range_entry_point_t> entry_points_;
  std::vector<redirection_entry_t> redirections_;
};

// IMAGE_CHPE_METADATA_X86: hybrid x86 images. Fields of later versions read as 0 before them.
class CHPEMetadataX86 : public CHPEMetadata {
public:
  struct range_entry_t {
    uint32_t start_offset = 0;  // low bit set: the range holds ARM64 code
    uint32_t length = 0;
    bool is_native() const { return (start_offset & 1u) != 0; }
    uint32_t start() const { return start_offset & ~1u; }
  };

  KIND kind() const override { return KIND::X86; }
  uint32_t version() const override { return version_; }
  uint32_t chpe_code_address_range_offset() const { return fields_[0]; }
  uint32_t chpe_code_address_range_count() const { return fields_[1]; }
  uint32_t wowa64_exception_handler_function_pointer() const { return fields_[2]; }
  uint32_t wowa64_dispatch_call_function_pointer() const { return fields_[3]; }
  uint32_t wowa64_dispatch_indirect_call_function_pointer() const { return fields_[4]; }
  uint32_t wowa64_dispatch_indirect_call_cfg_function_pointer() const { return fields_[5]; }
  uint32_t wowa64_dispatch_ret_function_pointer() const { return fields_[6]; }
  uint32_t wowa64_dispatch_ret_leaf_function_pointer() const { return fields_[7]; }
  uint32_t wowa64_dispatch_jump_function_pointer() const { return fields_[8]; }
  uint32_t compiler_iat_pointer() const { return fields_[9]; }       // version 2 and later
  uint32_t wowa64_rdtsc_function_pointer() const { return fields_[10]; }  // version 3 and later
  const std::vector<range_entry_t>& code_ranges() const { return code_ranges_; }

private:
  friend class LoadConfigurationReader;
  uint32_t version_ = 0;
  std::array<uint32_t, 11> fields_{};
  std::vector<range_entry_t> code_ranges_;
};

class LoadConfiguration {
public:
  enum class FIELD : uint32_t {
#define ZUVO_PE_LC_ENUM(E, a, n, o32, o64, w32, w64) E,
    ZUVO_PE_LOAD_CONFIG_FIELDS(ZUVO_PE_LC_ENUM)
#undef ZUVO_PE_LC_ENUM
        COUNT
  };
  static constexpr size_t FIELD_COUNT = size_t(FIELD::COUNT);

  // Layout of one field in the 32-bit and 64-bit directories.
  struct field_info_t {
    std::string_view name;
    uint32_t offset32, offset64;
    uint8_t width32, width64;
  };
  static const field_info_t& info(FIELD field);

  // Whether the image is PE32+ (the 64-bit directory layout).
  bool is_64() const { return is64_; }
  // The file offset and RVA of the directory.
  uint64_t offset() const { return offset_; }
  uint32_t rva() const { return rva_; }

  bool has(FIELD field) const { return present_[size_t(field)]; }
  // The value of a field widened to 64 bits, or nothing when the directory lacks it.
  std::optional<uint64_t> get(FIELD field) const {
    if (!has(field)) return std::nullopt;
    return values_[size_t(field)];
  }

#define ZUVO_PE_LC_ACCESSOR(E, accessor, n, o32, o64, w32, w64) \
  std::optional<uint64_t> accessor() const { return get(FIELD::E); }
  ZUVO_PE_LOAD_CONFIG_FIELDS(ZUVO_PE_LC_ACCESSOR)
#undef ZUVO_PE_LC_ACCESSOR

  // The code-integrity record, when all of it is present.
  std::optional<CodeIntegrity> code_integrity() const;

  // The hybrid metadata that CHPEMetadataPointer leads to; null when the field is absent or 0,
  // when it points outside the image, or when the parser was told not to decode it.
  const CHPEMetadata* chpe_metadata() const { return chpe_.get(); }

private:
  friend class LoadConfigurationReader;
  bool is64_ = false;
  uint64_t offset_ = 0;
  uint32_t rva_ = 0;
  std::array<bool, FIELD_COUNT> present_{};
  std::array<uint64_t, FIELD_COUNT> values_{};
  std::unique_ptr<CHPEMetadata> chpe_;
};

}  // namespace ZUVO::PE
