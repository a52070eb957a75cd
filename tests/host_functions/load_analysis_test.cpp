// Loading a clang-built shared object with analysis on finds a function at every function its
// symbol table names, with the blocks llvm-objdump's disassembly implies.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "fixture_view.h"

namespace {

using namespace BinaryNinja;
using namespace fntest;

class LoadAnalysis : public ::testing::TestWithParam<FixtureTarget> {};

TEST_P(LoadAnalysis, EveryNamedFunctionIsFoundWithObjdumpsBlocks) {
  const std::string path = fixture_path("shapes_" + GetParam().name + ".so");
  Ref<BinaryView> view = Load(path, true);
  ASSERT_TRUE(view);
  struct Closer {
    Ref<BinaryView> v;
    ~Closer() { v->GetFile()->Close(); }
  } closer{view};
  if (view->GetTypeName() != "ELF") GTEST_SKIP() << "no ELF loader in this core yet";

  const auto functions = objdump_functions(path);
  ASSERT_FALSE(functions.empty());
  std::set<uint64_t> starts;
  for (const auto& f : functions) starts.insert(f.start);
  for (const auto& f : functions) {
    SCOPED_TRACE(f.name);
    Ref<Function> func = view->GetAnalysisFunction(nullptr, f.start);
    ASSERT_TRUE(func) << "no function at 0x" << std::hex << f.start;
    std::vector<Block> blocks;
    for (const auto& b : func->GetBasicBlocks()) blocks.push_back({b->GetStart(), b->GetEnd()});
    EXPECT_EQ(blocks, expected_blocks(f, GetParam().isa, starts));
    EXPECT_EQ(func->GetSymbol()->GetShortName(), f.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, LoadAnalysis, ::testing::ValuesIn(fixture_targets()),
                         [](const auto& p) { return p.param.name; });

}  // namespace

namespace {

// A DLL's exports, from llvm-readobj: name -> RVA.
std::map<std::string, uint64_t> readobj_exports(const std::string& path) {
  std::map<std::string, uint64_t> out;
  const std::string text = run_command(std::string(LLVM_READOBJ) + " --coff-exports '" + path + "'");
  std::istringstream in(text);
  std::string line, name;
  while (std::getline(in, line)) {
    if (auto at = line.find("Name: "); at != std::string::npos) name = line.substr(at + 6);
    if (auto at = line.find("RVA: 0x"); at != std::string::npos && !name.empty())
      out[name] = std::stoull(line.substr(at + 7), nullptr, 16);
  }
  return out;
}

TEST(LoadAnalysis, DllExportsBecomeFunctionsAndAnEmptyEntryPointDoesNot) {
  const std::string path = std::string(ZB_FIXTURE_DIR) + "/pe/library_x86_64.dll";
  Ref<BinaryView> view = Load(path, true);
  ASSERT_TRUE(view);
  struct Closer {
    Ref<BinaryView> v;
    ~Closer() { v->GetFile()->Close(); }
  } closer{view};
  ASSERT_EQ(view->GetTypeName(), "PE");
  const auto exports = readobj_exports(path);
  ASSERT_FALSE(exports.empty());
  std::set<uint64_t> export_addresses;
  for (const auto& [name, rva] : exports) {
    SCOPED_TRACE(name);
    const uint64_t address = view->GetImageBase() + rva;
    export_addresses.insert(address);
    Ref<Function> f = view->GetAnalysisFunction(nullptr, address);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->GetBasicBlocks().empty());
    EXPECT_EQ(f->GetPlatform()->GetName(), "windows-x86_64");
  }
  // The library has no entry point (0): no function at the image base.
  EXPECT_FALSE(view->GetAnalysisFunction(nullptr, view->GetImageBase()));
}

}  // namespace

namespace {

struct ZeroFillCase {
  const char* file;
  const char* view_type;
  const char* section;  // the section of the big uninitialised buffer
};

void PrintTo(const ZeroFillCase& c, std::ostream* os) { *os << c.file; }

class UninitialisedData : public ::testing::TestWithParam<ZeroFillCase> {};

TEST_P(UninitialisedData, IsOneLineUntilWrittenTo) {
  const std::string path = fixture_path(GetParam().file);
  Ref<BinaryView> view = Load(path, false);
  ASSERT_TRUE(view);
  struct Closer {
    Ref<BinaryView> v;
    ~Closer() { v->GetFile()->Close(); }
  } closer{view};
  if (view->GetTypeName() != GetParam().view_type) GTEST_SKIP() << "no loader for this file in this core yet";
  const auto buffer = section_address(path, GetParam().section);
  ASSERT_TRUE(buffer);

  auto count_lines = [&] {
    size_t lines = 0, zero_fill = 0;
    Ref<LinearViewCursor> cursor =
        new LinearViewCursor(LinearViewObject::CreateDisassembly(view, DisassemblySettings::GetDefaultLinearSettings()));
    for (cursor->SeekToBegin(); cursor->IsValid(); cursor->Next())
      for (const auto& line : cursor->GetLines()) {
        ++lines;
        for (const auto& t : line.contents.tokens) zero_fill += t.text.find("zero bytes") != std::string::npos;
      }
    return std::pair{lines, zero_fill};
  };
  const auto [lines, zero_fill] = count_lines();
  EXPECT_GE(zero_fill, 1u);
  EXPECT_LT(lines, (1u << 20) / 16);  // far fewer lines than a hex dump of the buffer
  const uint8_t byte = 0x5a;
  ASSERT_EQ(view->Write(*buffer + 0x100, &byte, 1), 1u);
  const auto [lines_after, zero_fill_after] = count_lines();
  EXPECT_GT(lines_after, lines);
  EXPECT_GE(zero_fill_after, 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, UninitialisedData,
                         ::testing::Values(ZeroFillCase{"shapes_x86_64.so", "ELF", ".bss"},
                                           ZeroFillCase{"shapes_windows_x86_64.dll", "PE", ".data"}),
                         [](const auto& p) { return std::string(p.param.view_type); });

}  // namespace

namespace {

// Without the static symbol table (and its mapping symbols) the dynamic symbols' Thumb bit is all
// that tells Thumb code from ARM code: the exported functions must still be decoded as Thumb.
TEST(LoadAnalysis, StrippedThumbLibraryKeepsItsExportsThumb) {
  const std::string unstripped = fntest::fixture_path("shapes_thumb2.so");
  Ref<BinaryView> view = Load(fntest::fixture_path("shapes_thumb2_stripped.so"), true);
  ASSERT_TRUE(view);
  struct Closer {
    Ref<BinaryView> v;
    ~Closer() { v->GetFile()->Close(); }
  } closer{view};
  ASSERT_EQ(view->GetTypeName(), "ELF");

  const auto functions = fntest::objdump_functions(unstripped);
  std::set<uint64_t> starts;
  for (const auto& f : functions) starts.insert(f.start);
  const fntest::FixtureTarget* thumb = nullptr;
  for (const auto& t : fntest::fixture_targets())
    if (t.name == "thumb2") thumb = &t;
  ASSERT_NE(thumb, nullptr);

  size_t exported = 0;
  for (const auto& f : functions) {
    if (!view->GetSymbolByRawName(f.name, NameSpace())) continue;  // not in the dynamic table
    SCOPED_TRACE(f.name);
    ++exported;
    Ref<Function> func = view->GetAnalysisFunction(nullptr, f.start);
    ASSERT_TRUE(func) << "no function at 0x" << std::hex << f.start;
    EXPECT_EQ(func->GetPlatform()->GetName(), "linux-thumb2");
    std::vector<fntest::Block> blocks;
    for (const auto& b : func->GetBasicBlocks()) blocks.push_back({b->GetStart(), b->GetEnd()});
    EXPECT_EQ(blocks, fntest::expected_blocks(f, thumb->isa, starts));
  }
  EXPECT_GT(exported, 0u);
}

}  // namespace
