/*
 * Lists the load-configuration directory's members as the tests expect the structure to hold them.
 * Each member has offsets and widths for PE32 and PE32+, and either the exact type text or a kind
 * that is checked by shape. expected_members keeps the members whose end fits within a directory's
 * Size and sorts them by the offset for the image's bitness. expect_directory_type then compares
 * them one by one with the structure the view defines.
 */
#pragma once
// What the load-configuration directory's structure must hold: every member with its offset and
// width in a PE32 and a PE32+ image and the text of its type ("" for types checked by kind).
#include <cstdint>
#include <string>
#include <vector>

namespace analysis_pe_test {

// Text members are compared by the type's printed text. expect_member_type checks the other kinds
// by shape: a pointer to a pointer to a function, an enumeration, a structure, or a void* or const
// pointer to a named metadata structure.
enum class Kind { Text, FunctionPointerPointer, GuardFlags, CodeIntegrity, MetadataPointer };

struct DirectoryMember {
  std::string name;
  // Byte offsets from the start of the directory. The table is in PE32 order, and ProcessHeapFlags
  // (0x48) and ProcessAffinityMask (0x40) are out of order for PE32+, which is why
  // expected_members sorts stably by offset.
  uint32_t offset32, offset64;
  // Widths in bytes. Pointer-sized members are 4 in PE32 and 8 in PE32+, so the last member,
  // UmaFunctionPointers, ends at 0xC4 and at 0x148.
  uint8_t width32, width64;
  Kind kind;
  std::string text;  // for Kind::Text
};

// A member is expected only when its offset plus width is at most Size. For example, a PE32
// directory of Size 0x40 ends with SecurityCookie (0x3C + 4 = 0x40) and holds the first 18 rows.
inline const std::vector<DirectoryMember>& directory_members() {
  static const std::vector<DirectoryMember> members = {
      {"Size", 0x00, 0x00, 4, 4, Kind::Text, "uint32_t"},
      {"TimeDateStamp", 0x04, 0x04, 4, 4, Kind::Text, "uint32_t"},
      {"MajorVersion", 0x08, 0x08, 2, 2, Kind::Text, "uint16_t"},
      {"MinorVersion", 0x0A, 0x0A, 2, 2, Kind::Text, "uint16_t"},
      {"GlobalFlagsClear", 0x0C, 0x0C, 4, 4, Kind::Text, "uint32_t"},
      {"GlobalFlagsSet", 0x10, 0x10, 4, 4, Kind::Text, "uint32_t"},
      {"CriticalSectionDefaultTimeout", 0x14, 0x14, 4, 4, Kind::Text, "uint32_t"},
      {"DeCommitFreeBlockThreshold", 0x18, 0x18, 4, 8, Kind::Text, "uintptr_t"},
      {"DeCommitTotalFreeThreshold", 0x1C, 0x20, 4, 8, Kind::Text, "uintptr_t"},
      {"LockPrefixTable", 0x20, 0x28, 4, 8, Kind::Text, "void*"},
      {"MaximumAllocationSize", 0x24, 0x30, 4, 8, Kind::Text, "uintptr_t"},
      {"VirtualMemoryThreshold", 0x28, 0x38, 4, 8, Kind::Text, "uintptr_t"},
      {"ProcessHeapFlags", 0x2C, 0x48, 4, 4, Kind::Text, "uint32_t"},
      {"ProcessAffinityMask", 0x30, 0x40, 4, 8, Kind::Text, "uintptr_t"},
      {"CSDVersion", 0x34, 0x4C, 2, 2, Kind::Text, "uint16_t"},
      {"DependentLoadFlags", 0x36, 0x4E, 2, 2, Kind::Text, "uint16_t"},
      {"EditList", 0x38, 0x50, 4, 8, Kind::Text, "void*"},
      {"SecurityCookie", 0x3C, 0x58, 4, 8, Kind::Text, "void*"},
      {"SEHandlerTable", 0x40, 0x60, 4, 8, Kind::Text, "uintptr_t*"},
      {"SEHandlerCount", 0x44, 0x68, 4, 8, Kind::Text, "uintptr_t"},
      {"GuardCFCheckFunctionPointer", 0x48, 0x70, 4, 8, Kind::FunctionPointerPointer, ""},
      {"GuardCFDispatchFunctionPointer", 0x4C, 0x78, 4, 8, Kind::FunctionPointerPointer, ""},
      {"GuardCFFunctionTable", 0x50, 0x80, 4, 8, Kind::Text, "uint32_t*"},
      {"GuardCFFunctionCount", 0x54, 0x88, 4, 8, Kind::Text, "uintptr_t"},
      {"GuardFlags", 0x58, 0x90, 4, 4, Kind::GuardFlags, ""},
      {"CodeIntegrity", 0x5C, 0x94, 12, 12, Kind::CodeIntegrity, ""},
      {"GuardAddressTakenIatEntryTable", 0x68, 0xA0, 4, 8, Kind::Text, "void*"},
      {"GuardAddressTakenIatEntryCount", 0x6C, 0xA8, 4, 8, Kind::Text, "uintptr_t"},
      {"GuardLongJumpTargetTable", 0x70, 0xB0, 4, 8, Kind::Text, "void*"},
      {"GuardLongJumpTargetCount", 0x74, 0xB8, 4, 8, Kind::Text, "uintptr_t"},
      {"DynamicValueRelocTable", 0x78, 0xC0, 4, 8, Kind::Text, "void*"},
      {"CHPEMetadataPointer", 0x7C, 0xC8, 4, 8, Kind::MetadataPointer, ""},
      {"GuardRFFailureRoutine", 0x80, 0xD0, 4, 8, Kind::FunctionPointerPointer, ""},
      {"GuardRFFailureRoutineFunctionPointer", 0x84, 0xD8, 4, 8, Kind::FunctionPointerPointer, ""},
      {"DynamicValueRelocTableOffset", 0x88, 0xE0, 4, 4, Kind::Text, "RVA"},
      {"DynamicValueRelocTableSection", 0x8C, 0xE4, 2, 2, Kind::Text, "uint16_t"},
      {"Reserved2", 0x8E, 0xE6, 2, 2, Kind::Text, "uint16_t"},
      {"GuardRFVerifyStackPointerFunctionPointer", 0x90, 0xE8, 4, 8, Kind::FunctionPointerPointer, ""},
      {"HotPatchTableOffset", 0x94, 0xF0, 4, 4, Kind::Text, "RVA"},
      {"Reserved3", 0x98, 0xF4, 4, 4, Kind::Text, "uint32_t"},
      {"EnclaveConfigurationPointer", 0x9C, 0xF8, 4, 8, Kind::Text, "void*"},
      {"VolatileMetadataPointer", 0xA0, 0x100, 4, 8, Kind::Text, "void*"},
      {"GuardEHContinuationTable", 0xA4, 0x108, 4, 8, Kind::Text, "void*"},
      {"GuardEHContinuationCount", 0xA8, 0x110, 4, 8, Kind::Text, "uintptr_t"},
      {"GuardXFGCheckFunctionPointer", 0xAC, 0x118, 4, 8, Kind::FunctionPointerPointer, ""},
      {"GuardXFGDispatchFunctionPointer", 0xB0, 0x120, 4, 8, Kind::FunctionPointerPointer, ""},
      {"GuardXFGTableDispatchFunctionPointer", 0xB4, 0x128, 4, 8, Kind::FunctionPointerPointer, ""},
      {"CastGuardOsDeterminedFailureMode", 0xB8, 0x130, 4, 8, Kind::FunctionPointerPointer, ""},
      {"GuardMemcpyFunctionPointer", 0xBC, 0x138, 4, 8, Kind::FunctionPointerPointer, ""},
      {"UmaFunctionPointers", 0xC0, 0x140, 4, 8, Kind::FunctionPointerPointer, ""},
  };
  return members;
}

}  // namespace analysis_pe_test
