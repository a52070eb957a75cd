// The load-configuration pass on DLLs built by clang and lld with their directory cut at many
// sizes: the structure holds exactly the members the directory's Size allows, at the offsets whose
// bytes hold the values llvm-readobj --coff-load-config prints.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "directory_checks.h"
#include "plugin_run.h"
#include "readobj_tree.h"

namespace {

using namespace analysis_pe_test;

// One fixture image: the fixtures area it is looked up in and its file name, which also names the
// test instance.
struct Dll {
  std::string area;
  std::string name;
};

// llvm-readobj's names that differ from the directory's member names.
const std::map<std::string, std::string> kOracleNames = {
    {"GuardCFCheckFunction", "GuardCFCheckFunctionPointer"},
    {"GuardCFCheckDispatch", "GuardCFDispatchFunctionPointer"},
};

// Assembles the bytes little-endian by walking from the last byte to the first, so bytes[0] ends
// lowest. A short read returns all ones, which never equals the oracle's fallback in the
// comparison below.
uint64_t read_le(BinaryView& view, uint64_t addr, uint64_t width) {
  std::vector<uint8_t> bytes = view.ReadBuffer(addr, width);
  uint64_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
  return bytes.size() == width ? v : ~uint64_t{0};
}

class PassFixtureDll : public ::testing::TestWithParam<Dll> {};

TEST_P(PassFixtureDll, DirectoryTypedAsFarAsItsSize) {
  const std::string file = zbtest::fixture_path(GetParam().area, GetParam().name);
  const zbtest::Node headers = zbtest::readobj(LLVM_READOBJ, "--file-headers", file);
  const zbtest::Node config = zbtest::readobj(LLVM_READOBJ, "--coff-load-config", file);
  const zbtest::Node* optional = headers.find("ImageOptionalHeader");
  const zbtest::Node* lc = config.child("LoadConfig");
  ASSERT_TRUE(optional && lc) << "llvm-readobj printed no headers or load configuration";
  // 0x20B is the PE32+ optional-header magic; any other value is treated as PE32.
  const bool is64 = zbtest::num(*optional, "Magic") == 0x20B;
  const uint64_t base = zbtest::num(*optional, "ImageBase");
  const zbtest::Node* dirs = optional->child("DataDirectory");
  ASSERT_TRUE(dirs);
  // The directory's address is the image base plus its RVA, and the view's image base is checked
  // to equal that base below.
  const uint64_t addr = base + zbtest::num(*dirs, "LoadConfigTableRVA");
  // The Size field as llvm-readobj reads it decides how many members the structure must hold.
  const uint64_t size = zbtest::num(*lc, "Size");

  PluginSession session;
  OpenView view = session.analyse(file);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetImageBase(), base);
  // Checks the structure against the members this Size allows and returns it, or returns null when
  // the view has no directory structure.
  Ref<Structure> structure = expect_directory_type(*view, is64, size);
  ASSERT_TRUE(structure);
  expect_directory_variable(*view, is64, addr);

  // Members by name, so each field llvm-readobj prints can be matched to its offset and width.
  std::map<std::string, StructureMember> by_name;
  for (const StructureMember& m : structure->GetMembers()) by_name[m.name] = m;
  for (const auto& [key, value] : lc->fields) {
    std::string name = kOracleNames.count(key) ? kOracleNames.at(key) : key;
    // llvm-readobj 14 reads these two of a PE32 directory in the PE32+ order.
    if (!is64 && name == "ProcessHeapFlags") name = "ProcessAffinityMask";
    else if (!is64 && name == "ProcessAffinityMask") name = "ProcessHeapFlags";
    SCOPED_TRACE(key);
    auto it = by_name.find(name);
    // A printed field that is absent from the structure is accepted only when it is not among the
    // members the Size allows.
    if (it == by_name.end()) {
      // llvm-readobj prints the first fields of a directory even when its Size ends before them.
      for (const DirectoryMember& m : expected_members(is64, size)) EXPECT_NE(m.name, name);
      continue;
    }
    // The width comes from the member's type, so a wrong type width reads the wrong bytes and
    // fails the comparison.
    const uint64_t width = it->second.type->GetWidth();
    // An unparsable oracle value becomes ~0 - 1, which differs from the short-read result ~0, so
    // neither case can pass by accident.
    EXPECT_EQ(read_le(*view, addr + it->second.offset, width), zbtest::number(value).value_or(~0ull - 1));
  }
  // No ARM64EC metadata in these images.
  EXPECT_FALSE(view->GetTypeByName(QualifiedName("ZUVO_IMAGE_ARM64EC_METADATA_V1")));
  EXPECT_EQ(symbols_named(*view, "__image_arm64ec_metadata"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Dlls, PassFixtureDll,
    ::testing::Values(Dll{"pe", "library_x86_64.dll"}, Dll{"pe", "library_aarch64.dll"},
                      Dll{"pe", "library_i686.dll"},
                      Dll{"analysis_pe_load_config", "library_x86_64_0x60.dll"},
                      Dll{"analysis_pe_load_config", "library_x86_64_0x94.dll"},
                      Dll{"analysis_pe_load_config", "library_x86_64_0xA0.dll"},
                      Dll{"analysis_pe_load_config", "library_x86_64_0xC8.dll"},
                      Dll{"analysis_pe_load_config", "library_x86_64_0x100.dll"},
                      Dll{"analysis_pe_load_config", "library_i686_0x40.dll"},
                      Dll{"analysis_pe_load_config", "library_i686_0x5C.dll"},
                      Dll{"analysis_pe_load_config", "library_i686_0x68.dll"},
                      Dll{"analysis_pe_load_config", "library_i686_0x80.dll"},
                      Dll{"analysis_pe_load_config", "library_i686_0xC4.dll"}),
    [](const auto& p) {
      // Test names may hold only letters, digits and underscores, so library_x86_64.dll becomes
      // library_x86_64_dll.
      std::string n = p.param.name;
      for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

// Running the command twice keeps one of everything.
TEST(PassFixtureDllTwice, SecondRunDuplicatesNothing) {
  const std::string file = zbtest::fixture_path("pe", "library_x86_64.dll");
  PluginSession session;
  // The second analysis runs the command twice in one bnrun call. The copy gets another name
  // because analyse derives the database path from the file name, and the same name would
  // overwrite the first database.
  OpenView once = session.analyse(file, 1);
  OpenView twice = [&] {
    const std::string copy = session.path("again.dll");
    std::filesystem::copy_file(file, copy);
    return session.analyse(copy, 2);
  }();
  ASSERT_TRUE(once && twice);
  EXPECT_EQ(symbols_named(*twice, "__load_configuration_directory_table"), 1u);
  // Equal counts of types, data variables and symbols show that the second run found what the
  // first defined instead of adding copies.
  EXPECT_EQ(twice->GetTypes().size(), once->GetTypes().size());
  EXPECT_EQ(twice->GetDataVariables().size(), once->GetDataVariables().size());
  EXPECT_EQ(twice->GetSymbols().size(), once->GetSymbols().size());
  // 0x148 is the end of the last PE32+ member, so every member must be present.
  expect_directory_type(*twice, true, 0x148);
}

}  // namespace
