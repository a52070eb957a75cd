// The load-configuration pass on images written by the test's PE writer: ARM64EC metadata of each
// version with its tables and pointer slots, the address rule for RVAs and virtual addresses,
// repeated runs, data already in the view, and hostile directories and counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory_checks.h"
#include "pe_writer.hpp"
#include "plugin_run.h"

namespace {

using namespace analysis_pe_test;
using zbtest::PeWriter;

// PE machine types: AMD64 for the PE32+ images and I386 for the PE32 ones. No value a 32-bit
// metadata field can hold reaches kBase, so under the address rule every such value is read as an
// RVA.
constexpr uint16_t kAmd64 = 0x8664;
constexpr uint16_t kI386 = 0x14c;
constexpr uint64_t kBase = 0x180000000;
// These are the RVAs of the two sections Arm64ecImage writes, each 0x400 long. .meta comes last,
// so the view ends at kBase + kMeta + 0x400.
constexpr uint32_t kRdata = 0x2000;
constexpr uint32_t kMeta = 0x3000;

// Word indexes of the metadata's fields.
enum Row : uint32_t {
  // A field's byte offset is its row times four. For example, FPTR (18) sits at kMeta + 0x48 and
  // VERSION at kMeta itself. Rows 10, 11, 16 and 17 are never written by these tests.
  VERSION = 0, CODE_MAP = 1, CODE_MAP_COUNT = 2, ENTRY_POINTS = 3, REDIRECTIONS = 4,
  CALL_NO_REDIRECT = 5, RET = 6, CALL = 7, ICALL = 8, ICALL_CFG = 9, ENTRY_POINTS_COUNT = 12,
  REDIRECTIONS_COUNT = 13, GET_X64 = 14, SET_X64 = 15, FPTR = 18,
};

// One pointer slot of the metadata: the row that holds its RVA, the symbol the pass must give it,
// and whether its pointer must point to a function (true) or to void (false).
struct Slot {
  Row row;
  const char* name;
  bool function;
};
// Slot i is placed at Arm64ecImage::slot_rva(i), so the order of this list fixes the addresses:
// the first slot is at 0x3380 and the eighth at 0x33B8.
const std::vector<Slot> kSlots = {
    {CALL_NO_REDIRECT, "__os_arm64x_dispatch_call_no_redirect_ptr", true},
    {RET, "__os_arm64x_dispatch_ret_ptr", true},
    {CALL, "__os_arm64x_dispatch_call_ptr", true},
    {ICALL, "__os_arm64x_dispatch_icall_ptr", true},
    {ICALL_CFG, "__os_arm64x_dispatch_icall_cfg_ptr", true},
    {GET_X64, "GetX64InformationFunctionPointer_ptr", true},
    {SET_X64, "SetX64InformationFunctionPointer_ptr", true},
    {FPTR, "__os_arm64x_dispatch_fptr_ptr", false},
};

// One metadata table: the rows holding its RVA and its entry count, the RVA written for it (at),
// its number of entries, its element type name without the _ZUVO_ prefix, its symbol, and the
// expected element width in bytes.
struct Table {
  Row rva, count;
  uint32_t at, entries;
  const char* element;
  const char* name;
  uint32_t entry_size;
};
// The three tables do not overlap inside .meta: CodeMap spans 0x3100-0x310F (2 x 8), entry points
// 0x3200-0x320B (1 x 12) and redirections 0x3300-0x3317 (3 x 8). All of them lie below the slots,
// which start at 0x3380.
const std::vector<Table> kTables = {
    {CODE_MAP, CODE_MAP_COUNT, 0x3100, 2, "IMAGE_ARM64EC_METADATA_CODE_RANGE", "__image_arm64ec_metadata.CodeMap", 8},
    {ENTRY_POINTS, ENTRY_POINTS_COUNT, 0x3200, 1, "IMAGE_ARM64EC_CODE_RANGE_ENTRY_POINT",
     "__image_arm64ec_metadata.CodeRangesToEntryPoints", 12},
    {REDIRECTIONS, REDIRECTIONS_COUNT, 0x3300, 3, "IMAGE_ARM64EC_METADATA_REDIRECTION",
     "__image_arm64ec_metadata.RedirectionMetadata", 8},
};

// A PE32+ image with a whole load-configuration directory whose CHPEMetadataPointer leads to
// ARM64EC metadata of `version`, with its three tables and eight pointer slots filled.
struct Arm64ecImage {
  // A PE32+ (true) AMD64 writer based at kBase. It is public so that tests can overwrite bytes
  // after the constructor has filled the image.
  PeWriter writer{kAmd64, true, kBase};
  // size is written both as the directory's own Size field (its first dword) and as the
  // data-directory size, so the two agree. Both are 0x148 unless a caller passes another value.
  explicit Arm64ecImage(uint32_t version, uint32_t size = 0x148) {
    writer.add_section(".rdata", kRdata, 0x400);
    writer.add_section(".meta", kMeta, 0x400);
    writer.put<uint32_t>(kRdata, size);
    // The 64-bit CHPEMetadataPointer at offset 0xC8 of the directory holds a virtual address,
    // kBase + kMeta, not an RVA.
    writer.put<uint64_t>(kRdata + 0xC8, kBase + kMeta);
    // Entry 10 of the data directories is the load-configuration directory.
    writer.set_directory(10, kRdata, size);
    put_row(VERSION, version);
    for (const Table& t : kTables) {
      put_row(t.rva, t.at);
      put_row(t.count, t.entries);
    }
    // Each slot's row gets the RVA of that slot's own 8-byte cell, so every slot pointer lands
    // inside .meta.
    for (size_t i = 0; i < kSlots.size(); ++i) put_row(kSlots[i].row, slot_rva(i));
  }
  // For example, index 3 gives 0x3380 + 3 * 8 = 0x3398.
  static uint32_t slot_rva(size_t index) { return 0x3380 + static_cast<uint32_t>(index) * 8; }
  // Each row is one 32-bit word. Tests call this after construction to overwrite a single field
  // the constructor already put.
  void put_row(Row row, uint32_t value) { writer.put<uint32_t>(kMeta + row * 4, value); }
  std::vector<uint8_t> build() const { return writer.build(); }
};

// Every data variable lies wholly inside the view.
void expect_everything_inside(BinaryView& view) {
  for (const auto& [addr, var] : view.GetDataVariables()) {
    // A variable whose type is missing counts as zero bytes wide, so only its start address is
    // checked.
    const uint64_t width = var.type.GetValue() ? var.type.GetValue()->GetWidth() : 0;
    EXPECT_TRUE(view.IsValidOffset(addr)) << std::hex << addr;
    // GetEnd is one past the last byte, so addr + width may equal it. An array or pointer running
    // past the last section fails here.
    EXPECT_LE(addr + width, view.GetEnd()) << std::hex << addr << " width " << width;
  }
}

// Checks that the metadata, each of its three tables and each of its eight slots got no symbol.
void expect_no_arm64ec_definitions(BinaryView& view) {
  EXPECT_EQ(symbols_named(view, "__image_arm64ec_metadata"), 0u);
  for (const Table& t : kTables) EXPECT_EQ(symbols_named(view, t.name), 0u) << t.name;
  for (const Slot& s : kSlots) EXPECT_EQ(symbols_named(view, s.name), 0u) << s.name;
}

class PassArm64ecVersion : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PassArm64ecVersion, MetadataTablesAndSlotsTyped) {
  const uint32_t version = GetParam();
  // Versions 0 and 1 select the V1 layout and 2 and 3 select V2. The parameters sit on both sides
  // of this split.
  const std::string metadata = version < 2 ? "_ZUVO_IMAGE_ARM64EC_METADATA_V1" : "_ZUVO_IMAGE_ARM64EC_METADATA_V2";
  PluginSession session;
  OpenView view = session.analyse(session.write("arm64ec.dll", Arm64ecImage(version).build()));
  ASSERT_TRUE(view);

  expect_directory_type(*view, true, 0x148, metadata);
  expect_directory_variable(*view, true, kBase + kRdata);

  expect_named_variable(*view, kBase + kMeta, "__image_arm64ec_metadata");
  DataVariable var;
  ASSERT_TRUE(view->GetDataVariableAtAddress(kBase + kMeta, var));
  EXPECT_TRUE(refers_to(*view, var.type.GetValue(), metadata));
  // The variable's own type is a named reference of width 0. The referenced structure, looked up
  // by name below, carries the real size.
  EXPECT_EQ(var.type.GetValue()->GetWidth(), 0u) << "a named reference, sized by the view";
  Ref<Type> structure = view->GetTypeByName(QualifiedName(metadata));
  ASSERT_TRUE(structure);
  // V1 is 80 bytes (rows 0-19) and V2 is 92, so every Row index, the largest being 18, fits in
  // both layouts.
  EXPECT_EQ(structure->GetWidth(), version < 2 ? 80u : 92u);

  for (const Table& t : kTables) {
    SCOPED_TRACE(t.name);
    expect_named_variable(*view, kBase + t.at, t.name);
    ASSERT_TRUE(view->GetDataVariableAtAddress(kBase + t.at, var));
    Ref<Type> array = var.type.GetValue();
    // Each table becomes an array whose length is the table's count row and whose element is a
    // named reference to the _ZUVO_ element type.
    ASSERT_TRUE(array->IsArray());
    EXPECT_EQ(array->GetElementCount(), t.entries);
    EXPECT_TRUE(refers_to(*view, array->GetChildType().GetValue(), std::string("_ZUVO_") + t.element));
    // Element widths must match Table::entry_size: 8 for code ranges and redirections, 12 for
    // entry-point ranges.
    EXPECT_EQ(view->GetTypeByName(QualifiedName(std::string("_ZUVO_") + t.element))->GetWidth(), t.entry_size);
  }

  for (size_t i = 0; i < kSlots.size(); ++i) {
    SCOPED_TRACE(kSlots[i].name);
    const uint64_t addr = kBase + Arm64ecImage::slot_rva(i);
    expect_named_variable(*view, addr, kSlots[i].name);
    ASSERT_TRUE(view->GetDataVariableAtAddress(addr, var));
    Ref<Type> type = var.type.GetValue();
    ASSERT_TRUE(type->IsPointer());
    // Every slot is an 8-byte pointer in this PE32+ image, whatever it points to.
    EXPECT_EQ(type->GetWidth(), 8u);
    Ref<Type> target = type->GetChildType().GetValue();
    EXPECT_EQ(target->IsFunction(), kSlots[i].function);
    // Only the fptr slot points to void; the other seven point to function types.
    if (!kSlots[i].function) {
      EXPECT_TRUE(target->IsVoid());
    }
  }
  // The tables and slots must all end within .meta, which ends the view.
  expect_everything_inside(*view);
}

INSTANTIATE_TEST_SUITE_P(Versions, PassArm64ecVersion, ::testing::Values(0u, 1u, 2u, 3u));

// A table needs both a nonzero RVA and a nonzero count, and a slot row of 0 defines no slot. The
// untouched redirection table and call slot show that the rest of the metadata is still processed.
TEST(PassArm64ecMetadata, ZeroRvasAndCountsDefineNoTable) {
  Arm64ecImage image(1);
  image.put_row(CODE_MAP, 0);          // a count without a table
  image.put_row(ENTRY_POINTS_COUNT, 0);  // a table without a count
  // A RET value of 0 would otherwise name the image base itself.
  image.put_row(RET, 0);
  PluginSession session;
  OpenView view = session.analyse(session.write("zeros.dll", image.build()));
  ASSERT_TRUE(view);
  EXPECT_EQ(symbols_named(*view, "__image_arm64ec_metadata.CodeMap"), 0u);
  EXPECT_EQ(symbols_named(*view, "__image_arm64ec_metadata.CodeRangesToEntryPoints"), 0u);
  EXPECT_EQ(symbols_named(*view, "__image_arm64ec_metadata.RedirectionMetadata"), 1u);
  EXPECT_EQ(symbols_named(*view, "__os_arm64x_dispatch_ret_ptr"), 0u);
  EXPECT_EQ(symbols_named(*view, "__os_arm64x_dispatch_call_ptr"), 1u);
}

// A table the image does not have (RVA 0) gets no element type in the view; one it has does.
TEST(PassArm64ecMetadata, OnlyTablesThereGetTheirElementTypes) {
  // Only the entry-point table keeps its RVA. The other two lose theirs, so their element types
  // must be absent from the view.
  Arm64ecImage image(1);
  image.put_row(CODE_MAP, 0);
  image.put_row(REDIRECTIONS, 0);
  PluginSession session;
  OpenView view = session.analyse(session.write("no-tables.dll", image.build()));
  ASSERT_TRUE(view);
  for (const std::string element : {"IMAGE_ARM64EC_METADATA_CODE_RANGE", "IMAGE_ARM64EC_METADATA_REDIRECTION"}) {
    EXPECT_FALSE(view->GetTypeByName(QualifiedName("_ZUVO_" + element))) << element;
    // The plain ZUVO_ spelling is checked as well, so neither form of the type name may appear in
    // the view.
    EXPECT_FALSE(view->GetTypeByName(QualifiedName("ZUVO_" + element))) << element;
  }
  EXPECT_TRUE(view->GetTypeByName(QualifiedName("_ZUVO_IMAGE_ARM64EC_CODE_RANGE_ENTRY_POINT")));
  EXPECT_EQ(symbols_named(*view, "__image_arm64ec_metadata.CodeRangesToEntryPoints"), 1u);
}

// Counts of billions of entries give arrays that end with the view; a slot that would cross the
// view's end is left out.
TEST(PassArm64ecMetadata, HugeCountsStopAtTheViewEnd) {
  // Traced with end = kBase + 0x3400: CodeMap at 0x3100 gets (0x3400 - 0x3100) / 8 = 96 entries
  // instead of 0xFFFFFFFF, and redirections at 0x3300 get 0x100 / 8 = 32.
  Arm64ecImage image(1);
  image.put_row(CODE_MAP_COUNT, 0xFFFFFFFFu);
  image.put_row(REDIRECTIONS_COUNT, 0x80000000u);
  // The RET slot at 0x33FC would span 0x33FC-0x3403, four bytes past the view's end, so it must
  // get no symbol.
  image.put_row(RET, kMeta + 0x3FC);
  PluginSession session;
  OpenView view = session.analyse(session.write("huge.dll", image.build()));
  ASSERT_TRUE(view);
  const uint64_t end = view->GetEnd();
  // Both limits checked below assume that .meta is the last section.
  ASSERT_EQ(end, kBase + kMeta + 0x400) << "the last section ends the view";
  DataVariable var;
  ASSERT_TRUE(view->GetDataVariableAtAddress(kBase + 0x3100, var));
  EXPECT_EQ(var.type.GetValue()->GetElementCount(), (end - (kBase + 0x3100)) / 8);
  ASSERT_TRUE(view->GetDataVariableAtAddress(kBase + 0x3300, var));
  EXPECT_EQ(var.type.GetValue()->GetElementCount(), (end - (kBase + 0x3300)) / 8);
  EXPECT_EQ(symbols_named(*view, "__os_arm64x_dispatch_ret_ptr"), 0u);
  expect_everything_inside(*view);
}

TEST(PassArm64ecMetadata, PointerWithoutMetadataIsVoidPointer) {
  Arm64ecImage image(1);
  // Zeroing the 64-bit pointer at 0xC8 keeps the directory whole but leads to no metadata.
  image.writer.put<uint64_t>(kRdata + 0xC8, 0);
  PluginSession session;
  OpenView view = session.analyse(session.write("nometa.dll", image.build()));
  ASSERT_TRUE(view);
  expect_directory_type(*view, true, 0x148);
  expect_no_arm64ec_definitions(*view);
}

// A PE32 image whose metadata is the x86 kind: no ARM64EC work, a void* member.
TEST(PassArm64ecMetadata, OtherMetadataKindIsVoidPointer) {
  // A PE32 (false) I386 writer. Here the pointer is the 32-bit field at offset 0x7C of a 0xC4-byte
  // directory, and it holds a virtual address.
  PeWriter w(kI386, false, 0x10000000);
  w.add_section(".rdata", kRdata, 0x200);
  w.add_section(".meta", kMeta, 0x100);
  w.put<uint32_t>(kRdata, 0xC4);
  w.put<uint32_t>(kRdata + 0x7C, 0x10000000 + kMeta);
  w.set_directory(10, kRdata, 0xC4);
  // Version 2 is followed by eleven words. Word i holds kMeta + 0x80 + i * 4, so the values run
  // from kMeta + 0x84 to kMeta + 0xAC, all inside the 0x100-byte section.
  w.put<uint32_t>(kMeta, 2);
  for (uint32_t i = 1; i <= 11; ++i) w.put<uint32_t>(kMeta + i * 4, kMeta + 0x80 + i * 4);
  PluginSession session;
  OpenView view = session.analyse(session.write("chpe_x86.dll", w.build()));
  ASSERT_TRUE(view);
  expect_directory_type(*view, false, 0xC4);
  expect_directory_variable(*view, false, 0x10000000 + kRdata);
  expect_no_arm64ec_definitions(*view);
  // The x86 metadata must not even bring the ARM64EC metadata type into the view.
  EXPECT_FALSE(view->GetTypeByName(QualifiedName("ZUVO_IMAGE_ARM64EC_METADATA_V1")));
}

// A value not above the image base is an RVA, the image base itself included; a value above it is
// already a virtual address.
TEST(PassArm64ecAddresses, RvasAndVirtualAddressesMapByTheirValue) {
  // A base of 0x10000 lets 32-bit fields hold values both at or below it and above it. .meta at
  // RVA 0x10000 puts the metadata at VA 0x20100.
  constexpr uint64_t base = 0x10000;
  PeWriter w(kAmd64, true, base);
  w.add_section(".rdata", kRdata, 0x400);
  w.add_section(".meta", 0x10000, 0x1000);
  w.put<uint32_t>(kRdata, 0x148);
  // The metadata pointer itself is a VA, base + 0x10100, and row() writes relative to its RVA.
  w.put<uint64_t>(kRdata + 0xC8, base + 0x10100);
  w.set_directory(10, kRdata, 0x148);
  auto row = [&](Row r, uint32_t v) { w.put<uint32_t>(0x10100 + r * 4, v); };
  row(VERSION, 1);
  row(CODE_MAP, static_cast<uint32_t>(base));  // equal to the base: an RVA
  row(CODE_MAP_COUNT, 2);
  row(ENTRY_POINTS, static_cast<uint32_t>(base + 0x10200));  // above the base: an address
  row(ENTRY_POINTS_COUNT, 1);
  // base + 0x2300 = 0x12300 is above the base, so it is used unchanged as a VA inside .rdata.
  row(CALL_NO_REDIRECT, static_cast<uint32_t>(base + kRdata + 0x300));  // an address
  row(RET, 0x10400);  // an RVA above the base, taken as an address below the first section
  PluginSession session;
  OpenView view = session.analyse(session.write("lowbase.dll", w.build()));
  ASSERT_TRUE(view);
  ASSERT_EQ(view->GetImageBase(), base);
  expect_directory_variable(*view, true, base + kRdata);
  expect_named_variable(*view, base + 0x10100, "__image_arm64ec_metadata");
  // The CodeMap value 0x10000 is an RVA and maps to 0x20000. The entry-point value 0x20200 is a VA
  // and stays as it is. Both meet at base plus their RVA.
  expect_named_variable(*view, base + 0x10000, "__image_arm64ec_metadata.CodeMap");
  expect_named_variable(*view, base + 0x10200, "__image_arm64ec_metadata.CodeRangesToEntryPoints");
  expect_named_variable(*view, base + kRdata + 0x300, "__os_arm64x_dispatch_call_no_redirect_ptr");
  DataVariable var;
  // The RET value is taken as VA 0x10400, below .rdata at 0x12000. Read as an RVA it would have
  // given 0x20400, so nothing may be named there.
  EXPECT_FALSE(view->GetDataVariableAtAddress(base + 0x10400, var) &&
               view->GetSymbolByAddress(base + 0x10400, internal_namespace()));
  expect_everything_inside(*view);
}

// The image is analysed once and a copy of it twice. Equal counts of types, variables and symbols
// show the repeat adds nothing, and each listed name must occur exactly once.
TEST(PassArm64ecRepeat, SecondRunDuplicatesNothing) {
  PluginSession session;
  const std::string file = session.write("twice.dll", Arm64ecImage(2).build());
  OpenView once = session.analyse(file, 1);
  const std::string copy = session.write("twice_copy.dll", Arm64ecImage(2).build());
  OpenView twice = session.analyse(copy, 2);
  ASSERT_TRUE(once && twice);
  EXPECT_EQ(twice->GetTypes().size(), once->GetTypes().size());
  EXPECT_EQ(twice->GetDataVariables().size(), once->GetDataVariables().size());
  EXPECT_EQ(twice->GetSymbols().size(), once->GetSymbols().size());
  for (const char* name : {"__load_configuration_directory_table", "__image_arm64ec_metadata",
                           "__image_arm64ec_metadata.CodeMap", "__os_arm64x_dispatch_fptr_ptr"}) {
    EXPECT_EQ(symbols_named(*twice, name), 1u) << name;
  }
}

// A user's variable at an ARM64EC address stays; the directory's variable replaces what was there.
TEST(PassArm64ecExistingData, ArmVariablesKeepDataTheDirectoryReplacesIt) {
  PluginSession session;
  const std::string file = session.write("existing.dll", Arm64ecImage(1).build());
  const std::string before = session.path("before.bndb");
  {
    OpenView view(Load(file, false, "{}"));
    ASSERT_TRUE(view);
    // An unsigned 8-byte integer type held at the highest confidence, 255.
    const Ref<Type> u64 = Type::IntegerType(8, Confidence<bool>(false, 255), "uint64_t");
    // A user variable on slot 0, the call_no_redirect slot. The pass must keep it and give that
    // address no slot symbol.
    view->DefineUserDataVariable(kBase + Arm64ecImage::slot_rva(0), Confidence<Ref<Type>>(u64, 255));
    // An auto variable at the directory's start. The pass replaces this one with the directory's
    // own type.
    view->DefineDataVariable(kBase + kRdata, Confidence<Ref<Type>>(u64, 255));
    ASSERT_TRUE(view->CreateDatabase(before, new SaveSettings()));
  }
  const std::string after = session.path("after.bndb");
  // The command runs on the saved database, so it meets these variables as stored data.
  const RunResult run = session.run(before, after);
  ASSERT_EQ(run.status, 0) << run.output;
  OpenView view(Load(after, false, "{}"));
  ASSERT_TRUE(view);
  DataVariable var;
  ASSERT_TRUE(view->GetDataVariableAtAddress(kBase + Arm64ecImage::slot_rva(0), var));
  EXPECT_EQ(var.type.GetValue()->GetString(), "uint64_t");
  EXPECT_EQ(symbols_named(*view, "__os_arm64x_dispatch_call_no_redirect_ptr"), 0u);
  // The next slot, RET, is still defined, so only the occupied address is skipped.
  EXPECT_EQ(symbols_named(*view, "__os_arm64x_dispatch_ret_ptr"), 1u);
  expect_directory_variable(*view, true, kBase + kRdata);
}

// --- hostile images: the command ends cleanly and defines nothing outside the view -------------

struct Hostile {
  // Also used as the test's name suffix, so it must consist of identifier characters.
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<Hostile> hostile_images() {
  std::vector<Hostile> out;
  {
    // The directory sits at the end of the last section and its Size runs past the file.
    PeWriter w(kAmd64, true, kBase);
    w.add_section(".rdata", kRdata, 0x200);
    // At offset 0x1C0 of a 0x200-byte section only 0x40 bytes remain, but the Size claims 0x148.
    w.put<uint32_t>(kRdata + 0x1C0, 0x148);
    w.set_directory(10, kRdata + 0x1C0, 0x148);
    out.push_back({"size_past_file", w.build()});
  }
  {
    // The same for a PE32 image, with a huge Size.
    PeWriter w(kI386, false, 0x10000000);
    w.add_section(".rdata", kRdata, 0x200);
    // The directory's end, 0x21E0 + 0xFFFFFFF0, does not fit in 32 bits.
    w.put<uint32_t>(kRdata + 0x1E0, 0xFFFFFFF0u);
    w.set_directory(10, kRdata + 0x1E0, 0xFFFFFFF0u);
    out.push_back({"huge_size_pe32", w.build()});
  }
  {
    // Table counts of four billion and slots at the very end of the view.
    Arm64ecImage image(2);
    image.put_row(CODE_MAP_COUNT, 0xFFFFFFFFu);
    image.put_row(ENTRY_POINTS_COUNT, 0x80000000u);
    image.put_row(REDIRECTIONS_COUNT, 0xFFFFFFFFu);
    // The same slot end as in HugeCountsStopAtTheViewEnd: four bytes past the view.
    image.put_row(RET, kMeta + 0x3FC);
    out.push_back({"huge_counts", image.build()});
  }
  {
    // Tables and slots far outside the image.
    Arm64ecImage image(1);
    // Every value here is below kBase and so read as an RVA. 0x7FFFFFF0, 0xFFFFFFF0 and 0xFFFFFFFF
    // lie far past the image end at 0x3400, and 0x500000 just beyond it.
    image.put_row(CODE_MAP, 0x7FFFFFF0u);
    image.put_row(ENTRY_POINTS, 0xFFFFFFF0u);
    image.put_row(CALL, 0xFFFFFFFFu);
    image.put_row(ICALL, 0x00500000u);
    out.push_back({"tables_outside", image.build()});
  }
  {
    // The directory's RVA outside every section.
    PeWriter w(kAmd64, true, kBase);
    w.add_section(".rdata", kRdata, 0x200);
    // No section covers RVA 0x7FFF0000, and no directory bytes are written anywhere.
    w.set_directory(10, 0x7FFF0000u, 0x148);
    out.push_back({"directory_outside", w.build()});
  }
  {
    // Metadata cut by the end of the file.
    PeWriter w(kAmd64, true, kBase);
    w.add_section(".rdata", kRdata, 0x200);
    w.put<uint32_t>(kRdata, 0x148);
    // The metadata pointer aims 0x10 bytes before .rdata's end, so only four metadata words, the
    // first being version 1, lie in the file.
    w.put<uint64_t>(kRdata + 0xC8, kBase + kRdata + 0x1F0);
    w.set_directory(10, kRdata, 0x148);
    w.put<uint32_t>(kRdata + 0x1F0, 1);
    out.push_back({"metadata_cut", w.build()});
  }
  return out;
}

class PassHostileImage : public ::testing::TestWithParam<Hostile> {};

// The test requires only that the view opens and that every variable lies inside it.
TEST_P(PassHostileImage, EndsCleanlyInsideTheView) {
  PluginSession session;
  OpenView view = session.analyse(session.write(GetParam().name + ".dll", GetParam().bytes));
  ASSERT_TRUE(view);
  expect_everything_inside(*view);
}

// Each case is named by its Hostile::name, so a failure shows which image broke.
INSTANTIATE_TEST_SUITE_P(Images, PassHostileImage, ::testing::ValuesIn(hostile_images()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
