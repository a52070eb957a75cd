// Written images: the format library reads a hybrid image's exception table by its code map, and
// the pass, run by bnrun, types ARM64 records as ARM64 there; hostile tables end the pass cleanly
// with nothing defined outside the view.
#include <gtest/gtest.h>

#include <map>

#include "enhance_run.h"
#include "files.h"
#include "written_images.h"
#include "zuvo/pe.hpp"

using namespace BinaryNinja;
using namespace analysis_pe_runtime_test;
using analysis_test::OpenView;
using analysis_test::user_functions;
using ZUVO::PE::RuntimeFunctionAArch64;
using ZUVO::PE::RuntimeFunctionX64;

namespace {

TEST(HybridExceptionTable, RecordsInArm64CodeAreArm64Records) {
  std::unique_ptr<ZUVO::PE::Binary> bin = ZUVO::PE::Parser::parse(hybrid_image(true));
  ASSERT_TRUE(bin);
  ASSERT_EQ(bin->exceptions().size(), 3u);
  const auto* packed = bin->exceptions()[0].as<RuntimeFunctionAArch64>();
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->rva_start(), 0x1000u);
  EXPECT_EQ(packed->flag(), RuntimeFunctionAArch64::PACKED_FLAGS::PACKED);
  EXPECT_EQ(packed->length(), 16u);
  EXPECT_EQ(packed->offset(), bin->rva_to_offset(PDATA).value());

  const auto* unpacked = bin->exceptions()[1].as<RuntimeFunctionAArch64>();
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpacked->rva_start(), 0x1100u);
  EXPECT_EQ(unpacked->offset(), bin->rva_to_offset(PDATA + 8).value());
  ASSERT_TRUE(unpacked->unpacked());
  EXPECT_EQ(unpacked->unpacked()->xdata_rva, XDATA);
  EXPECT_TRUE(unpacked->unpacked()->E);
  EXPECT_EQ(unpacked->unpacked()->unwind_code, (std::vector<uint8_t>{0xE4, 0xE3, 0xE3, 0xE3}));

  const auto* x64 = bin->exceptions()[2].as<RuntimeFunctionX64>();
  ASSERT_TRUE(x64);
  EXPECT_EQ(x64->rva_start(), 0x2000u);
  EXPECT_EQ(x64->rva_end(), 0x2010u);
  EXPECT_EQ(x64->unwind_rva(), XDATA + 0x100);
  EXPECT_EQ(x64->offset(), bin->rva_to_offset(PDATA + 16).value());
  ASSERT_TRUE(x64->unwind_info());
  EXPECT_EQ(x64->unwind_info()->version, 1);
}

TEST(HybridExceptionTable, WithoutMetadataEveryRecordIsX64) {
  std::unique_ptr<ZUVO::PE::Binary> bin = ZUVO::PE::Parser::parse(hybrid_image(false));
  ASSERT_TRUE(bin);
  ASSERT_EQ(bin->exceptions().size(), 2u);  // 28 bytes of 12-byte records
  for (const auto& entry : bin->exceptions()) EXPECT_TRUE(entry.as<RuntimeFunctionX64>());
  EXPECT_EQ(bin->exceptions()[0].rva_start(), 0x1000u);
}

TEST(HybridExceptionTable, EntryLimitHolds) {
  ZUVO::PE::ParserConfig config;
  config.max_entries = 2;
  std::unique_ptr<ZUVO::PE::Binary> bin = ZUVO::PE::Parser::parse(hybrid_image(true), config);
  ASSERT_TRUE(bin);
  EXPECT_EQ(bin->exceptions().size(), 2u);
}

class WrittenImageRun : public testing::Test {
protected:
  OpenView enhance(const std::string& name, const std::vector<uint8_t>& bytes, std::string* err = nullptr) {
    const std::string file = zbtest::write_bytes(runner_.work() / "images", name, bytes);
    std::string db;
    zbtest::ProcessResult r = runner_.enhance(file, db);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (err) *err = r.err;
    return analysis_test::open_database(db);
  }

  analysis_test::EnhanceRunner runner_;
};

// Name (of the internal data symbol) and type text of every data variable.
std::map<uint64_t, std::pair<std::string, std::string>> data_of(BinaryView& view) {
  std::map<uint64_t, std::pair<std::string, std::string>> out;
  for (const auto& v : analysis_test::named_variables(view)) out[v.address] = {v.name, v.type->GetString()};
  return out;
}

void expect_all_inside(BinaryView& view) {
  for (const auto& [address, var] : view.GetDataVariables()) {
    Ref<Type> t = var.type.GetValue();
    Ref<Type> resolved = t->GetClass() == NamedTypeReferenceClass ? view.GetTypeByRef(t->GetNamedTypeReference()) : t;
    const uint64_t width = resolved ? resolved->GetWidth() : 1;
    EXPECT_TRUE(view.IsValidOffset(address)) << std::hex << address;
    EXPECT_TRUE(view.IsValidOffset(address + (width ? width : 1) - 1)) << std::hex << address;
  }
}

TEST_F(WrittenImageRun, HybridImageGetsFunctionsOfBothPlatforms) {
  OpenView view = enhance("hybrid.dll", hybrid_image(true));
  ASSERT_TRUE(view);
  EXPECT_EQ(user_functions(*view), (std::map<uint64_t, std::string>{{IMAGE_BASE + 0x1000, "windows-aarch64"},
                                                                    {IMAGE_BASE + 0x1100, "windows-aarch64"},
                                                                    {IMAGE_BASE + 0x2000, "windows-x86_64"}}));
  const auto data = data_of(*view);
  using Entry = std::pair<std::string, std::string>;
  EXPECT_EQ(data.at(IMAGE_BASE + PDATA), (Entry{"__arm64_runtime_function_entry", "_ZUVO_IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY"}));
  EXPECT_EQ(data.at(IMAGE_BASE + PDATA + 8).first, "__arm64_runtime_function_entry");
  EXPECT_EQ(data.at(IMAGE_BASE + XDATA),
            (Entry{"__arm64_runtime_function_entry_xdata", "struct ZUVO_IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY_XDATA"}));
  EXPECT_EQ(data.at(IMAGE_BASE + XDATA + 4), (Entry{"__arm64_unwind_code", "uint8_t[4]"}));
  EXPECT_EQ(data.count(IMAGE_BASE + PDATA + 16), 0u);  // the x86-64 record stays untyped
  EXPECT_EQ(data.count(IMAGE_BASE + XDATA + 0x100), 0u);
  expect_all_inside(*view);
}

TEST_F(WrittenImageRun, HostileTablesTypeOnlyWhatTheViewHolds) {
  OpenView view = enhance("hostile.dll", hostile_arm64_image());
  ASSERT_TRUE(view);
  // The function far outside the image is not made; the others are.
  EXPECT_EQ(user_functions(*view), (std::map<uint64_t, std::string>{{IMAGE_BASE + 0x1000, "windows-aarch64"},
                                                                    {IMAGE_BASE + 0x1010, "windows-aarch64"},
                                                                    {IMAGE_BASE + 0x1020, "windows-aarch64"},
                                                                    {IMAGE_BASE + 0x1030, "windows-aarch64"}}));
  const auto data = data_of(*view);
  for (uint64_t i = 0; i < 5; ++i)
    EXPECT_EQ(data.at(IMAGE_BASE + PDATA + i * 8).first, "__arm64_runtime_function_entry") << i;
  // The cut record: its header and the one epilog scope the section holds; no codes, no handler.
  const uint64_t cut = IMAGE_BASE + XDATA + 0x200 - 8;
  EXPECT_EQ(data.at(cut).first, "__arm64_runtime_function_entry_xdata");
  EXPECT_EQ(data.at(cut + 4), (std::pair<std::string, std::string>{"__arm64_epilog_scopes", "uint32_t[1]"}));
  EXPECT_EQ(data.size(), 7u);
  expect_all_inside(*view);
}

TEST_F(WrittenImageRun, DirectoryOutsideTheImageChangesNothing) {
  std::string err;
  OpenView view = enhance("outside.dll", outside_directory_image(), &err);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->GetDataVariables().empty());
  EXPECT_TRUE(user_functions(*view).empty());
  // The pass says nothing: the plug-in's only message is its registration.
  EXPECT_EQ(analysis_test::system_messages(err), analysis_test::ONLY_REGISTERED) << err;
}

}  // namespace
