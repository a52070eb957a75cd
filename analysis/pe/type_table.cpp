/*
 * Holds the PE type table as constexpr arrays: the guard-flag enumerators, and one member array
 * per structure, gathered into the STRUCTURES rows. Nothing here builds types; the PE type builder
 * reads a row through find_structure and the enumerators through guard_flags. A row can refer to
 * another row by request name, either to copy its members first or as the type of a Named member.
 * That name must equal a row's name exactly to resolve.
 */
#include "analysis/pe/type_table.h"

#include <array>

namespace analysis_plugin::pe::type_table {

namespace {

using K = MemberKind;

// Each value is a single bit, and the builder adds the enumerators in this order.
constexpr std::array GUARD_FLAG_ENUMERATORS{
    Enumerator{"IMAGE_GUARD_CF_INSTRUMENTED", 0x100},
    Enumerator{"IMAGE_GUARD_CFW_INSTRUMENTED", 0x200},
    Enumerator{"IMAGE_GUARD_CF_FUNCTION_TABLE_PRESENT", 0x400},
    Enumerator{"IMAGE_GUARD_SECURITY_COOKIE_UNUSED", 0x800},
    Enumerator{"IMAGE_GUARD_PROTECT_DELAYLOAD_IAT", 0x1000},
    Enumerator{"IMAGE_GUARD_DELAYLOAD_IAT_IN_ITS_OWN_SECTION", 0x2000},
    Enumerator{"IMAGE_GUARD_CF_EXPORT_SUPPRESSION_INFO_PRESENT", 0x4000},
    Enumerator{"IMAGE_GUARD_CF_ENABLE_EXPORT_SUPPRESSION", 0x8000},
    Enumerator{"IMAGE_GUARD_CF_LONGJUMP_TABLE_PRESENT", 0x10000},
    Enumerator{"IMAGE_GUARD_RF_INSTRUMENTED", 0x20000},
    Enumerator{"IMAGE_GUARD_RF_ENABLE", 0x40000},
    Enumerator{"IMAGE_GUARD_RF_STRICT", 0x80000},
    Enumerator{"IMAGE_GUARD_RETPOLINE_PRESENT", 0x100000},
    Enumerator{"IMAGE_GUARD_EH_CONTINUATION_TABLE_PRESENT", 0x400000},
    Enumerator{"IMAGE_GUARD_XFG_ENABLED", 0x800000},
    Enumerator{"IMAGE_GUARD_CASTGUARD_PRESENT", 0x1000000},
    Enumerator{"IMAGE_GUARD_MEMCPY_PRESENT", 0x2000000},
};

// Not packed, yet the natural offsets are 0, 2, 4 and 8, so the structure is 12 bytes either way.
constexpr std::array CODE_INTEGRITY{
    Member{"Flags", K::U16},
    Member{"Catalog", K::U16},
    Member{"CatalogOffset", K::U32},
    Member{"Reserved", K::U32},
};

// Every row is one 4-byte word.
constexpr std::array ARM64EC_METADATA_V1{
    Member{"Version", K::U32},
    Member{"CodeMap", K::RVA},
    Member{"CodeMapCount", K::U32},
    Member{"CodeRangesToEntryPoints", K::RVA},
    Member{"RedirectionMetadata", K::RVA},
    Member{"__os_arm64x_dispatch_call_no_redirect", K::RVA},
    Member{"__os_arm64x_dispatch_ret", K::RVA},
    Member{"__os_arm64x_dispatch_call", K::RVA},
    Member{"__os_arm64x_dispatch_icall", K::RVA},
    Member{"__os_arm64x_dispatch_icall_cfg", K::RVA},
    Member{"AlternateEntryPoint", K::RVA},
    Member{"AuxiliaryIAT", K::RVA},
    Member{"CodeRangesToEntryPointsCount", K::U32},
    Member{"RedirectionMetadataCount", K::U32},
    Member{"GetX64InformationFunctionPointer", K::RVA},
    Member{"SetX64InformationFunctionPointer", K::RVA},
    Member{"ExtraRFETable", K::RVA},
    Member{"ExtraRFETableSize", K::U32},
    Member{"__os_arm64x_dispatch_fptr", K::RVA},
    Member{"AuxiliaryIATCopy", K::RVA},
};

// Version 2 adds these after the members of version 1.
constexpr std::array ARM64EC_METADATA_V2_TAIL{
    Member{"AuxDelayloadIAT", K::RVA},
    Member{"AuxDelayloadIATCopy", K::RVA},
    Member{"ReservedBitField", K::U32},
};

// Type and RVA share the first 32-bit word (2 + 30 bits), and the row for this structure is
// packed.
constexpr std::array ARM64EC_CODE_RANGE{
    Member{"Type", K::U32, 0, 2},
    Member{"RVA", K::U32, 2, 30},
    Member{"Length", K::U32},
};

constexpr std::array ARM64EC_ENTRY_POINT{
    Member{"StartRva", K::RVA},
    Member{"EndRva", K::RVA},
    Member{"EntryPoint", K::RVA},
};

constexpr std::array ARM64EC_REDIRECTION{
    Member{"From", K::RVA},
    Member{"To", K::RVA},
};

// BeginAddress and UnwindData make up the 8 bytes of one .pdata record, matching PDATA_SIZE in the
// runtime-functions pass.
constexpr std::array ARM64_RUNTIME_FUNCTION_ENTRY{
    Member{"BeginAddress", K::RVA},
    Member{"UnwindData", K::RVA},
};

// The first word of an ARM64 .xdata record.
constexpr std::array ARM64_XDATA{
    Member{"FunctionLength", K::U32, 0, 18},
    Member{"Version", K::U32, 18, 2},
    Member{"ExceptionDataPresent", K::U32, 20, 1},
    Member{"EpilogInHeader", K::U32, 21, 1},
    Member{"EpilogCount", K::U32, 22, 5},
    Member{"CodeWords", K::U32, 27, 5},
};

// The word that follows the header when its epilog count and code words are both 0.
constexpr std::array ARM64_XDATA_EXTENDED{
    Member{"ExtendedEpilogCount", K::U32, 0, 16},
    Member{"ExtendedCodeWords", K::U32, 16, 8},
    Member{"Reserved", K::U32, 24, 8},
};

// Both members name rows of this table, so building this structure defines the two xdata
// structures first. With bit_width 0, each is appended whole: the header word, then the extension
// word.
constexpr std::array ARM64_EXTENDED_ENTRY{
    Member{"base", K::Named, 0, 0, "IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY_XDATA"},
    Member{"extension", K::Named, 0, 0, "IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY_XDATA_EXTENDED"},
};

using D = Definition;

// Row fields in order: request name, definition style, packed, the row whose members are copied
// first, then the members. Only V2 copies, taking V1's 20 four-byte members before its own 3,
// which gives 92 bytes against V1's 80.
constexpr std::array STRUCTURES{
    StructureRow{"IMAGE_LOAD_CONFIG_CODE_INTEGRITY", D::Single, false, {}, CODE_INTEGRITY},
    StructureRow{"IMAGE_ARM64EC_METADATA_V1", D::Pair, false, {}, ARM64EC_METADATA_V1},
    StructureRow{"IMAGE_ARM64EC_METADATA_V2", D::Pair, false, "IMAGE_ARM64EC_METADATA_V1",
                 ARM64EC_METADATA_V2_TAIL},
    StructureRow{"IMAGE_ARM64EC_METADATA_CODE_RANGE", D::Pair, true, {}, ARM64EC_CODE_RANGE},
    StructureRow{"IMAGE_ARM64EC_CODE_RANGE_ENTRY_POINT", D::Pair, false, {}, ARM64EC_ENTRY_POINT},
    StructureRow{"IMAGE_ARM64EC_METADATA_REDIRECTION", D::Pair, false, {}, ARM64EC_REDIRECTION},
    StructureRow{"IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY", D::Pair, false, {},
                 ARM64_RUNTIME_FUNCTION_ENTRY},
    StructureRow{"IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY_XDATA", D::Single, true, {}, ARM64_XDATA},
    StructureRow{"IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY_XDATA_EXTENDED", D::Single, true, {},
                 ARM64_XDATA_EXTENDED},
    StructureRow{"IMAGE_ARM64_RUNTIME_FUNCTION_EXTENDED_ENTRY", D::Single, false, {},
                 ARM64_EXTENDED_ENTRY},
};

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const Enumerator> guard_flags() { return GUARD_FLAG_ENUMERATORS; }

std::span<const StructureRow> structures() { return STRUCTURES; }

// A linear scan over the rows in declaration order; the first exact match wins.
const StructureRow* find_structure(std::string_view name) {
  // Compare lengths first: most requests differ from most rows already there.
  for (const StructureRow& row : STRUCTURES) {
    if (row.name.size() == name.size() && row.name == name) return &row;
  }
  // Null here makes get_or_create return null, which a member then turns into void.
  return nullptr;
}

}  // namespace analysis_plugin::pe::type_table
