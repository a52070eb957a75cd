// Stack variables as a user of gdb meets them: a function whose arguments and locals live on its
// stack frame, on 32-bit x86 (every argument on the stack) and x86-64 (arguments past the sixth on
// the stack). The view of the program built without debug information gets the function's C
// prototype through the host's C type parser, whose arguments the host's calling convention
// places; a user stack variable for every local, at the compiler's slot; and one over every stack
// argument's slot, at the host's offset. gdb must place each of them, relative to the call frame,
// where it places the compiler's own debug information of the same program.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "binaryninjaapi.h"
#include "commands.h"
#include "dwarf_tree.h"
#include "gdb_script.h"
#include "plugin_user.h"
#include "test_support.h"

namespace {

using namespace BinaryNinja;
namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return std::string(ZB_FIXTURE_DIR) + "/dwarf_plugin/" + name; }

struct FrameCase {
  std::string arch;            // fixtures frames-ARCH and frames-ARCH.debug
  std::string frame_register;  // the frame pointer, as llvm-dwarfdump names it in call-frame rules
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.arch; }

// Where a variable lives on the frame: bytes from the call frame address (CFA), and its size.
struct Slot {
  int64_t from_cfa = 0;
  int64_t length = 0;
  bool operator==(const Slot&) const = default;
};

void PrintTo(const Slot& slot, std::ostream* out) {
  *out << "CFA" << std::showpos << slot.from_cfa << std::noshowpos << ", " << slot.length << " bytes";
}

// What gdb's `info scope spread` shows with `binary` loaded (and `symbols` beside it).
std::string scope_of_spread(const std::string& binary, const std::string& symbols = "") {
  return dwptest::run_gdb(DWP_GDB, binary, symbols, {"info scope spread"}).at("info scope spread");
}

// Where the CFA lies from the frame pointer once the function has set up its frame: "CFA=RBP+16"
// in the unwind rules of the compiler's build.
int64_t cfa_from_frame_pointer(const std::string& binary, const std::string& frame_register) {
  const std::string rules = zbtest::run_command(std::string(LLVM_DWARFDUMP) + " --eh-frame " + zbtest::quoted(binary));
  std::smatch m;
  if (!std::regex_search(rules, m, std::regex("CFA=" + frame_register + "\\+(\\d+)"))) {
    ADD_FAILURE() << "no frame pointer rule in\n" << rules;
    return 0;
  }
  return std::stoll(m[1].str());
}

// gdb's `info scope` of the compiler's build: every variable at an offset from the frame pointer,
// which the frame base names.
std::map<std::string, Slot> compiler_slots(const std::string& scope, const std::string& frame_register, int64_t cfa) {
  std::string lowered = frame_register;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::regex line("Symbol (\\w+) is a variable at frame base reg \\$" + lowered +
                        " offset 0\\+(-?\\d+), length (\\d+)\\.");
  std::map<std::string, Slot> out;
  for (auto it = std::sregex_iterator(scope.begin(), scope.end(), line); it != std::sregex_iterator(); ++it)
    out[(*it)[1].str()] = Slot{std::stoll((*it)[2].str()) - cfa, std::stoll((*it)[3].str())};
  return out;
}

// gdb's `info scope` of the exported file: every variable at an offset from the frame base, which
// the exported function names as the CFA (checked by the caller).
std::map<std::string, Slot> exported_slots(const std::string& scope) {
  const std::regex line(
      "Symbol (\\w+) is a complex DWARF expression:\\s+0: DW_OP_fbreg (-?\\d+)\\s+, length (\\d+)\\.");
  std::map<std::string, Slot> out;
  for (auto it = std::sregex_iterator(scope.begin(), scope.end(), line); it != std::sregex_iterator(); ++it)
    out[(*it)[1].str()] = Slot{std::stoll((*it)[2].str()), std::stoll((*it)[3].str())};
  return out;
}

class StackFrames : public testing::TestWithParam<FrameCase> {
protected:
  dwptest::PluginUser user_;
  zbtest::TempDir work_;
};

TEST_P(StackFrames, GdbPlacesEveryStackVariableWhereTheCompilerDoes) {
  const FrameCase& c = GetParam();
  const std::string compiled = fixture("frames-" + c.arch + ".debug");
  const std::string compiler_scope = scope_of_spread(compiled);
  std::map<std::string, Slot> expected =
      compiler_slots(compiler_scope, c.frame_register, cfa_from_frame_pointer(compiled, c.frame_register));
  ASSERT_FALSE(expected.empty()) << compiler_scope;

  // The view: the prototype from the C source, whose arguments the host's calling convention
  // places; the locals as user stack variables at the compiler's slots; and a user stack variable
  // over each stack argument's slot, at the host's offset for it.
  const std::string database = (work_ / "frames.bndb").string();
  std::set<std::string> stack_arguments;
  {
    Ref<BinaryView> view = Load(fixture("frames-" + c.arch), true, "{}");
    ASSERT_TRUE(view);
    Ref<Function> spread;
    for (const auto& f : view->GetAnalysisFunctionList())
      if (f->GetSymbol()->GetShortName() == "spread") spread = f;
    ASSERT_TRUE(spread);
    std::map<QualifiedName, Ref<Type>> types, variables, functions;
    std::string errors;
    const std::string source = std::string(ZB_SOURCE_DIR) + "/tests/fixtures/dwarf_plugin/stack_frames.c";
    ASSERT_TRUE(view->GetDefaultPlatform()->ParseTypesFromSourceFile(source, types, variables, functions, errors))
        << errors;
    ASSERT_TRUE(functions.contains(QualifiedName("spread")));
    spread->SetUserType(functions.at(QualifiedName("spread")));

    const std::vector<FunctionParameter> parameters = spread->GetType()->GetParameters();
    std::set<std::string> parameter_names;
    for (size_t i = 0; i < parameters.size(); ++i) {
      parameter_names.insert(parameters[i].name);
      const std::optional<Variable> where = parameters[i].location.GetVariableForParameter(i);
      ASSERT_TRUE(where) << parameters[i].name;
      if (where->type != StackVariableSourceType) continue;
      stack_arguments.insert(parameters[i].name);
      const std::string slot = parameters[i].name + "_slot";
      spread->CreateUserStackVariable(where->storage, parameters[i].type, slot);
      expected[slot] = expected[parameters[i].name];
    }
    // The host counts from the stack pointer at entry, which holds the return address the call
    // pushed: the CFA lies an address above it.
    const auto address_size = static_cast<int64_t>(view->GetDefaultArchitecture()->GetAddressSize());
    for (const auto& [name, slot] : expected) {
      if (parameter_names.contains(name) || name.ends_with("_slot")) continue;
      const Ref<Type> sized = Type::IntegerType(static_cast<size_t>(slot.length), true);
      spread->CreateUserStackVariable(slot.from_cfa + address_size, Confidence<Ref<Type>>(sized, 255), name);
    }
    ASSERT_TRUE(view->CreateDatabase(database, new SaveSettings()));
    view->GetFile()->Close();
  }
  ASSERT_FALSE(stack_arguments.empty());

  const fs::path exported = work_ / "frames.dwarf";
  const zbtest::ProcessResult r = user_.export_to(exported, database);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const dwptest::DwarfListing listing = dwptest::dwarfdump(exported.string());
  ASSERT_EQ(listing.units.size(), 1u);
  const dwptest::Die* function = listing.units[0].find("DW_TAG_subprogram", "spread");
  ASSERT_TRUE(function && function->has("DW_AT_frame_base"));
  ASSERT_EQ(*function->get("DW_AT_frame_base"), "DW_OP_call_frame_cfa");

  const std::string scope = scope_of_spread(fixture("frames-" + c.arch), exported.string());
  const std::map<std::string, Slot> shown = exported_slots(scope);
  for (const auto& [name, slot] : expected) {
    SCOPED_TRACE(name);
    // Arguments passed in registers are described there, not on the frame.
    if (!shown.contains(name) && !stack_arguments.contains(name) && !name.ends_with("_slot")) {
      EXPECT_NE(scope.find("Symbol " + name + " is a variable in $"), std::string::npos) << scope;
      continue;
    }
    ASSERT_TRUE(shown.contains(name)) << scope;
    EXPECT_EQ(shown.at(name), slot);
  }
}

INSTANTIATE_TEST_SUITE_P(Architectures, StackFrames,
                         testing::Values(FrameCase{"x86_64", "RBP"}, FrameCase{"x86", "EBP"}),
                         [](const testing::TestParamInfo<FrameCase>& param) { return param.param.arch; });

}  // namespace
