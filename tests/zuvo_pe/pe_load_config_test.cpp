// The load configuration of the DLL fixtures against llvm-readobj --coff-load-config, and the
// presence rule: a field exists exactly when it lies wholly inside the directory's Size.
#include <gtest/gtest.h>

#include <map>

#include "pe_fixture.hpp"

namespace {

using namespace ZUVO;
using FIELD = PE::LoadConfiguration::FIELD;
using zbtest::Node;
using zbtest::num;
using zbtest::PeFixture;

using PeLoadConfig = PeFixture;

// The oracle's names for our fields.
const std::map<std::string, FIELD> kOracleNames = {
    {"Size", FIELD::SIZE},
    {"TimeDateStamp", FIELD::TIME_DATE_STAMP},
    {"MajorVersion", FIELD::MAJOR_VERSION},
    {"MinorVersion", FIELD::MINOR_VERSION},
    {"GlobalFlagsClear", FIELD::GLOBAL_FLAGS_CLEAR},
    {"GlobalFlagsSet", FIELD::GLOBAL_FLAGS_SET},
    {"CriticalSectionDefaultTimeout", FIELD::CRITICAL_SECTION_DEFAULT_TIMEOUT},
    {"DeCommitFreeBlockThreshold", FIELD::DECOMMIT_FREE_BLOCK_THRESHOLD},
    {"DeCommitTotalFreeThreshold", FIELD::DECOMMIT_TOTAL_FREE_THRESHOLD},
    {"LockPrefixTable", FIELD::LOCK_PREFIX_TABLE},
    {"MaximumAllocationSize", FIELD::MAXIMUM_ALLOCATION_SIZE},
    {"VirtualMemoryThreshold", FIELD::VIRTUAL_MEMORY_THRESHOLD},
    {"ProcessHeapFlags", FIELD::PROCESS_HEAP_FLAGS},
    {"ProcessAffinityMask", FIELD::PROCESS_AFFINITY_MASK},
    {"CSDVersion", FIELD::CSD_VERSION},
    {"DependentLoadFlags", FIELD::DEPENDENT_LOAD_FLAGS},
    {"EditList", FIELD::EDIT_LIST},
    {"SecurityCookie", FIELD::SECURITY_COOKIE},
    {"SEHandlerTable", FIELD::SE_HANDLER_TABLE},
    {"SEHandlerCount", FIELD::SE_HANDLER_COUNT},
    {"GuardCFCheckFunction", FIELD::GUARD_CF_CHECK_FUNCTION_POINTER},
    {"GuardCFCheckDispatch", FIELD::GUARD_CF_DISPATCH_FUNCTION_POINTER},
    {"GuardCFFunctionTable", FIELD::GUARD_CF_FUNCTION_TABLE},
    {"GuardCFFunctionCount", FIELD::GUARD_CF_FUNCTION_COUNT},
    {"GuardFlags", FIELD::GUARD_FLAGS},
    {"GuardAddressTakenIatEntryTable", FIELD::GUARD_ADDRESS_TAKEN_IAT_ENTRY_TABLE},
    {"GuardAddressTakenIatEntryCount", FIELD::GUARD_ADDRESS_TAKEN_IAT_ENTRY_COUNT},
    {"GuardLongJumpTargetTable", FIELD::GUARD_LONG_JUMP_TARGET_TABLE},
    {"GuardLongJumpTargetCount", FIELD::GUARD_LONG_JUMP_TARGET_COUNT},
    {"DynamicValueRelocTable", FIELD::DYNAMIC_VALUE_RELOC_TABLE},
    {"CHPEMetadataPointer", FIELD::CHPE_METADATA_POINTER},
    {"GuardRFFailureRoutine", FIELD::GUARD_RF_FAILURE_ROUTINE},
    {"GuardRFFailureRoutineFunctionPointer", FIELD::GUARD_RF_FAILURE_ROUTINE_FUNCTION_POINTER},
    {"DynamicValueRelocTableOffset", FIELD::DYNAMIC_VALUE_RELOC_TABLE_OFFSET},
    {"DynamicValueRelocTableSection", FIELD::DYNAMIC_VALUE_RELOC_TABLE_SECTION},
    {"GuardRFVerifyStackPointerFunctionPointer", FIELD::GUARD_RF_VERIFY_STACK_POINTER_FUNCTION_POINTER},
    {"HotPatchTableOffset", FIELD::HOT_PATCH_TABLE_OFFSET},
    {"EnclaveConfigurationPointer", FIELD::ENCLAVE_CONFIGURATION_POINTER},
    {"VolatileMetadataPointer", FIELD::VOLATILE_METADATA_POINTER},
    {"GuardEHContinuationTable", FIELD::GUARD_EH_CONTINUATION_TABLE},
    {"GuardEHContinuationCount", FIELD::GUARD_EH_CONTINUATION_COUNT},
};

TEST_P(PeLoadConfig, FieldsMatchReadobj) {
  Node o = oracle("--coff-load-config");
  const Node* lc_node = o.child("LoadConfig");
  ASSERT_TRUE(lc_node);
  const PE::LoadConfiguration* lc = bin_->load_configuration();
  ASSERT_TRUE(lc);
  EXPECT_EQ(lc->is_64(), bin_->is_64());
  const uint64_t size = num(*lc_node, "Size");
  ASSERT_EQ(lc->size().value_or(0), size);

  for (const auto& [key, value] : lc_node->fields) {
    auto it = kOracleNames.find(key);
    ASSERT_NE(it, kOracleNames.end()) << "oracle field without a counterpart: " << key;
    FIELD field = it->second;
    // llvm-readobj 14 reads ProcessHeapFlags and ProcessAffinityMask of a PE32 directory in the
    // PE32+ order (the two swapped); the PE32 layout puts ProcessHeapFlags first.
    if (!lc->is_64() && field == FIELD::PROCESS_HEAP_FLAGS) field = FIELD::PROCESS_AFFINITY_MASK;
    else if (!lc->is_64() && field == FIELD::PROCESS_AFFINITY_MASK) field = FIELD::PROCESS_HEAP_FLAGS;
    SCOPED_TRACE(key);
    ASSERT_TRUE(lc->has(field));
    EXPECT_EQ(lc->get(field), zbtest::number(value));
  }

  // Presence follows the directory's Size, field by field.
  for (size_t i = 0; i < PE::LoadConfiguration::FIELD_COUNT; ++i) {
    const auto& info = PE::LoadConfiguration::info(FIELD(i));
    const uint64_t end = lc->is_64() ? info.offset64 + info.width64 : info.offset32 + info.width32;
    EXPECT_EQ(lc->has(FIELD(i)), end <= size) << info.name;
  }
  EXPECT_EQ(lc->code_integrity().has_value(), lc->has(FIELD::CODE_INTEGRITY_RESERVED));
  // The images carry no hybrid metadata.
  EXPECT_EQ(lc->chpe_metadata(), nullptr);

  // Values set in the fixture source that the oracle does not print.
  EXPECT_EQ(lc->process_heap_flags().value_or(0), 0x44u);
  EXPECT_EQ(lc->process_affinity_mask().value_or(0), 0x3u);
  if (auto ci = lc->code_integrity()) {
    EXPECT_EQ(ci->flags, 1);
    EXPECT_EQ(ci->catalog, 2);
    EXPECT_EQ(ci->catalog_offset, 3u);
    EXPECT_EQ(ci->reserved, 0u);
  }
  if (lc->has(FIELD::UMA_FUNCTION_POINTERS)) {
    EXPECT_EQ(lc->hotpatch_table_offset(), 0x99u);
    EXPECT_EQ(lc->dynamic_value_reloc_table_offset(), 0x77u);
    EXPECT_EQ(lc->uma_function_pointers(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Dlls, PeLoadConfig,
                         ::testing::Values("library_x86_64.dll", "library_aarch64.dll", "library_i686.dll"),
                         zbtest::file_test_name);

TEST(PeLoadConfigFixtures, DllsWithoutDirectoryHaveNone) {
  for (const char* name : {"dep_x86_64.dll", "dep_aarch64.dll", "dep_i686.dll"}) {
    auto bin = PE::Parser::parse(zbtest::fixture_path("pe", name));
    ASSERT_TRUE(bin) << name;
    EXPECT_EQ(bin->load_configuration(), nullptr) << name;
  }
}

}  // namespace
