// gdb loads the editor's ELF files beside the real program they describe (add-symbol-file) and
// finds its types, functions, variables and parameter registers.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "commands.h"
#include "files.h"
#include "output_dir.hpp"
#include "sample_unit.hpp"
#include "zuvo/dwarf/editor.hpp"

namespace zbtest::dwarf {
namespace {

using ZUVO::dwarf::Editor;

// Address and size of one defined symbol, both parsed from the hexadecimal columns llvm-nm prints.
struct Symbol {
  uint64_t address = 0;
  uint64_t size = 0;
};

// The program's defined symbols as llvm-nm lists them.
std::map<std::string, Symbol> symbols_of(const std::string& path) {
  // With -S each line reads address, size, kind letter and name, so a line "0000000000001139
  // 0000000000000016 T add_numbers" gives address 0x1139 and size 0x16; a name listed twice keeps
  // its last line.
  std::istringstream lines(run_command(std::string(LLVM_NM) + " -S --defined-only " + quoted(path)));
  std::map<std::string, Symbol> out;
  std::string address, size, kind, name;
  while (lines >> address >> size >> kind >> name) out[name] = {std::stoull(address, nullptr, 16), std::stoull(size, nullptr, 16)};
  return out;
}

// Lowercase and unpadded after "0x", which is how gdb prints addresses in "info address", so
// 0x1139 matches gdb's text exactly.
std::string hex(uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << value;
  return out.str();
}

struct GdbCase {
  const char* label;
  Editor::ARCH arch;
  const char* program;     // fixture name
  const char* first_reg;   // gdb's name of the register the first parameters are in
  const char* second_reg;  // ... and of the one holding the sub-register the second is in
};

// Lets gtest print the case's label instead of a byte dump when a parameterized test fails.
void PrintTo(const GdbCase& c, std::ostream* out) { *out << c.label; }

const GdbCase kGdbCases[] = {
    {"x86_64", Editor::ARCH::X86_64, "program-x86_64", "$rdi", "$rsi"},
    {"aarch64", Editor::ARCH::AARCH64, "program-aarch64", "$x0", "$x1"},
};

class GdbTest : public ::testing::TestWithParam<GdbCase> {
protected:
  // The debug file is built over the program's real symbol addresses, so gdb finds the functions
  // and variables at the addresses it already knows from the program.
  void SetUp() override {
    const GdbCase& c = GetParam();
    // gdb of the host reads only its own architecture; others need the multi-architecture build.
    gdb_ = c.arch == Editor::ARCH::X86_64 ? GDB : GDB_MULTIARCH;
    // An empty gdb path means none is configured for this architecture, and the case is skipped
    // rather than failed.
    if (std::string(gdb_).empty()) GTEST_SKIP() << "no gdb for " << c.label << " (scripts/setup.sh installs gdb-multiarch)";
    program_ = fixture_path("zuvo_dwarf", c.program);
    symbols_ = symbols_of(program_);
    // A fatal assertion in SetUp stops gtest from running the test body, so later lookups in
    // symbols_ always find these names.
    for (const char* name : {"add_numbers", "scale", "entry", "counters", "total"})
      ASSERT_TRUE(symbols_.count(name)) << name << " missing from " << program_;

    SampleLayout layout;
    layout.add_numbers = symbols_["add_numbers"].address;
    // Each end is address plus size: add_numbers at 0x1139 with size 0x16 ends at 0x114f.
    layout.add_numbers_end = layout.add_numbers + symbols_["add_numbers"].size;
    layout.scale = symbols_["scale"].address;
    layout.scale_end = layout.scale + symbols_["scale"].size;
    layout.entry = symbols_["entry"].address;
    layout.entry_end = layout.entry + symbols_["entry"].size;
    layout.counters = symbols_["counters"].address;
    layout.total = symbols_["total"].address;
    // The editor's architecture must match the program's so that parameter registers get names gdb
    // knows for it.
    auto editor = Editor::create(Editor::FORMAT::ELF, c.arch);
    ASSERT_NE(editor, nullptr);
    build_sample_unit(*editor, layout);
    // Each test and parameter gets its own folder, so the two architectures never overwrite each
    // other's debug file.
    debug_file_ = (fresh_output_dir() / "program.debug").string();
    ASSERT_TRUE(editor->write(debug_file_));
  }

  // Output of gdb in batch mode with the program and the debug file loaded, then `commands`.
  std::string gdb(std::initializer_list<std::string> commands) {
    // -batch exits after the last command and -nx skips init files, so the output depends only on
    // these two files and the given commands.
    std::string line = std::string(gdb_) + " -batch -nx -ex " + quoted("file " + program_) + " -ex " +
                       quoted("add-symbol-file " + debug_file_);
    for (const std::string& command : commands) line += " -ex " + quoted(command);
    // stderr is merged so gdb's warnings appear in the text shown when an expectation fails.
    return run_command(line + " 2>&1");
  }

  const char* gdb_ = "";
  std::string program_, debug_file_;
  std::map<std::string, Symbol> symbols_;
};

void expect_lines(const std::string& output, std::initializer_list<const char*> lines) {
  // Each line is a plain substring search, so order and indentation in gdb's output do not matter.
  for (const char* line : lines) EXPECT_NE(output.find(line), std::string::npos) << "missing: " << line << "\n" << output;
}

TEST_P(GdbTest, PtypeShowsAggregatesEnumerationsAndTypedefs) {
  expect_lines(gdb({"ptype struct point"}), {"type = struct point {", "int32_t x;", "int32_t y;", "uint8_t flags : 3;",
                                             "bool ready;", "char tag;", "struct point *next;"});
  expect_lines(gdb({"ptype union value"}), {"type = union value {", "int32_t i;", "float f;", "int64_t l;"});
  expect_lines(gdb({"ptype widget"}), {"type = class widget {", "int32_t id;"});
  // BLUE prints with its value because it does not follow GREEN by one; RED and GREEN are
  // implicit.
  expect_lines(gdb({"ptype enum color"}), {"type = enum color", "RED", "GREEN", "BLUE = 7"});
  expect_lines(gdb({"ptype point_t"}), {"type = struct point {", "int32_t x;"});
  expect_lines(gdb({"whatis origin"}), {"type = point_t"});
  expect_lines(gdb({"ptype handler"}), {"type = int32_t (*)(int32_t, int32_t)"});
  expect_lines(gdb({"ptype counters"}), {"type = int32_t [3]"});
}

TEST_P(GdbTest, FunctionsAndVariablesAreAtTheirAddresses) {
  // "File program.debug:" shows the functions come from the added debug file, not the program.
  const std::string functions = gdb({"info functions ^add_numbers", "info functions ^scale", "info functions ^entry"});
  // External functions are listed plainly, the others as static.
  expect_lines(functions, {"File program.debug:", "\tint32_t add_numbers(int32_t, int32_t);",
                           "\tstatic int64_t scale(int64_t);", "\tvoid entry();"});
  for (const char* name : {"add_numbers", "scale", "entry"}) {
    const std::string text = gdb({std::string("info address ") + name});
    // The address gdb reports must equal llvm-nm's; scale, exported as two ranges with the later
    // one first, must still report its low address.
    EXPECT_NE(text.find("is a function at address " + hex(symbols_[name].address) + "."), std::string::npos) << text;
  }
  for (const char* name : {"counters", "total"}) {
    const std::string text = gdb({std::string("info address ") + name});
    EXPECT_NE(text.find("is static storage at address " + hex(symbols_[name].address) + "."), std::string::npos) << text;
  }
}

TEST_P(GdbTest, InfoScopeShowsParametersInTheirRegisters) {
  const std::string scope = gdb({"info scope add_numbers"});
  EXPECT_NE(scope.find(std::string("Symbol a is a variable in ") + GetParam().first_reg), std::string::npos) << scope;
  // The second parameter is assigned a sub-register, yet gdb names the full register holding it
  // ($rsi, $x1).
  EXPECT_NE(scope.find(std::string("Symbol b is a variable in ") + GetParam().second_reg), std::string::npos) << scope;
  EXPECT_NE(scope.find("Symbol tmp is"), std::string::npos) << scope;
}

// Test names end in the case label, such as
// ElfFiles/GdbTest.InfoScopeShowsParametersInTheirRegisters/x86_64.
INSTANTIATE_TEST_SUITE_P(ElfFiles, GdbTest, ::testing::ValuesIn(kGdbCases),
                         [](const ::testing::TestParamInfo<GdbCase>& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace zbtest::dwarf
