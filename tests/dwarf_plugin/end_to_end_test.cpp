// The export as a user runs it: bnrun loads the plug-in from a temporary user directory and runs
// "ZUVO\Export as DWARF" with the save dialog answered, on a database of the fixture program into
// which the test put types, function types, stack variables, comments and data variables through
// the host API. llvm-dwarfdump and gdb read the file it writes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>

#include "binaryninjaapi.h"
#include "commands.h"
#include "dwarf_tree.h"
#include "plugin_user.h"
#include "test_support.h"

namespace {

using namespace BinaryNinja;
using dwptest::Die;
namespace fs = std::filesystem;

// ZB_FIXTURE_DIR is fixed when the test is compiled.
std::string fixture(const std::string& name) { return std::string(ZB_FIXTURE_DIR) + "/dwarf_plugin/" + name; }

// Returns the first analysed function whose short symbol name matches, or null. The caller asserts
// on the result.
Ref<Function> function_named(BinaryView* view, const std::string& name) {
  for (const auto& f : view->GetAnalysisFunctionList())
    if (f->GetSymbol()->GetShortName() == name) return f;
  return nullptr;
}

uint64_t symbol_address(BinaryView* view, const std::string& name) {
  // Uses the first symbol with that raw name. If there is none, it records a non-fatal failure and
  // returns 0, so the test goes on and fails later at its checks.
  for (const auto& s : view->GetSymbolsByRawName(name)) return s->GetAddress();
  ADD_FAILURE() << "no symbol " << name;
  return 0;
}

Ref<Type> reference_to(BinaryView* view, BNNamedTypeReferenceClass cls, const std::string& name) {
  // The id is looked up by name, so the name must already be defined. That is why node gets a void
  // definition before its own members refer to it.
  Ref<NamedTypeReference> ref = new NamedTypeReference(cls, view->GetTypeId(QualifiedName(name)), QualifiedName(name));
  return Type::NamedType(ref);
}

// Puts into the view what a user would: types, function types with named parameters, stack
// variables, comments and typed data.
void decorate(BinaryView* view) {
  Ref<Platform> platform = view->GetDefaultPlatform();
  Ref<Architecture> arch = platform->GetArchitecture();
  Ref<CallingConvention> cc = platform->GetDefaultCallingConvention();
  const Ref<Type> i64 = Type::IntegerType(8, true);

  // Both members are 8 bytes, so the union is 8 bytes.
  StructureBuilder value(UnionStructureType);
  value.AddMember(i64, "as_int");
  value.AddMember(Type::FloatType(8), "as_double");
  view->DefineUserType(QualifiedName("value_t"), Type::StructureType(value.Finalize()));
  // The void definition gives node an id, so the next member can point to struct node before the
  // structure is finished.
  view->DefineUserType(QualifiedName("node"), Type::VoidType());  // gives the name its id first
  StructureBuilder node;
  node.AddMemberAtOffset(Type::IntegerType(4, true), "id", 0);
  // The member sits at byte 4, bit 2, with width 3. The test expects a data bit offset of 4 * 8 +
  // 2 = 34 and a bit size of 3.
  node.AddMemberAtOffset(Type::IntegerType(4, false), "flags", 4, true, NoAccess, NoScope, 2, 3);
  node.AddMemberAtOffset(reference_to(view, UnionNamedTypeClass, "value_t"), "value", 8);
  // The layout is id at 0, flags at 4, value at 8 and next at 16 with 8 bytes, so the byte size
  // checked later is 24.
  node.AddMemberAtOffset(Type::PointerType(arch, reference_to(view, StructNamedTypeClass, "node")), "next", 16);
  view->DefineUserType(QualifiedName("node"), Type::StructureType(node.Finalize()));
  StructureBuilder pair;
  pair.AddMember(i64, "left");
  pair.AddMember(i64, "right");
  view->DefineUserType(QualifiedName("pair"), Type::StructureType(pair.Finalize()));
  EnumerationBuilder color;
  color.AddMemberWithValue("RED", 0);
  color.AddMemberWithValue("GREEN", 1);
  // BLUE breaks the 0, 1, 2 run, so gdb must print it as BLUE = 16.
  color.AddMemberWithValue("BLUE", 16);
  // The width is 4 bytes. The listing check expects the enum's underlying type to be uint32_t.
  view->DefineUserType(QualifiedName("color"), Type::EnumerationType(arch, color.Finalize(), 4));
  view->DefineUserType(QualifiedName("count_t"), Type::IntegerType(8, false));
  // The only function type defined as a named type. The listing check asks that at least one
  // DW_TAG_subroutine_type exists.
  view->DefineUserType(QualifiedName("visit_t"),
                       Type::FunctionType(i64, cc,
                                          {FunctionParameter("item", Type::PointerType(arch, reference_to(view, StructNamedTypeClass, "node"))),
                                           FunctionParameter("context", i64)}));

  Ref<Function> add_pair = function_named(view, "add_pair");
  Ref<Function> clamp = function_named(view, "clamp");
  Ref<Function> sum_table = function_named(view, "sum_table");
  // A fatal failure here returns only from decorate. SetUpTestSuite still runs its next step.
  ASSERT_TRUE(add_pair && clamp && sum_table);
  // The listing check expects a in RDI and b in RSI.
  add_pair->SetUserType(Type::FunctionType(i64, cc, {FunctionParameter("a", i64), FunctionParameter("b", i64)}));
  clamp->SetUserType(Type::FunctionType(i64, cc, {FunctionParameter("value", i64), FunctionParameter("low", i64),
                                                  FunctionParameter("high", i64)}));
  sum_table->SetUserType(
      Type::FunctionType(i64, cc, {FunctionParameter("count", reference_to(view, TypedefNamedTypeClass, "count_t"))}));
  // The offset is taken from the stack pointer at entry. The listing expects DW_OP_fbreg -40, that
  // is 0x20 plus 8.
  add_pair->CreateUserStackVariable(-0x20, Confidence<Ref<Type>>(i64, 255), "sum");
  clamp->CreateUserStackVariable(-0x10, Confidence<Ref<Type>>(i64, 255), "result");
  // An enum-typed stack variable, checked later through referenced_name "color".
  sum_table->CreateUserStackVariable(-0x28, Confidence<Ref<Type>>(reference_to(view, EnumNamedTypeClass, "color"), 255),
                                     "shade");

  // Comments: at the start of a one-block function and inside it; in a block of a function of
  // several blocks and inside that block.
  add_pair->SetComment("adds two numbers");
  // A comment at the function's start. The listing expects it joined to the function comment,
  // after a newline, in the subprogram's description.
  add_pair->SetCommentForAddress(add_pair->GetStart(), "add_pair starts");
  // Four bytes in, which lies inside add_pair's only block. It is expected as the description of
  // its one lexical block.
  add_pair->SetCommentForAddress(add_pair->GetStart() + 4, "spills a");
  auto blocks = clamp->GetBasicBlocks();
  ASSERT_GE(blocks.size(), 2u);
  // The start of clamp's second block. The listing expects it on the second lexical block, and the
  // comment four bytes in on a block nested inside that one.
  clamp->SetCommentForAddress(blocks[1]->GetStart(), "below low");
  clamp->SetCommentForAddress(blocks[1]->GetStart() + 4, "returns low");

  // Data variables at the program's data symbols (global, local, weak), one typed by a typedef.
  view->DefineUserDataVariable(symbol_address(view, "counter"), reference_to(view, TypedefNamedTypeClass, "count_t"));
  // hidden_total is a local symbol, so its variable must lack DW_AT_external.
  view->DefineUserDataVariable(symbol_address(view, "hidden_total"), i64);
  view->DefineUserDataVariable(symbol_address(view, "tunable"), i64);
  view->DefineUserDataVariable(symbol_address(view, "origin"), reference_to(view, StructNamedTypeClass, "pair"));
  // An array of 4. gdb is expected to print int64_t table[4].
  view->DefineUserDataVariable(symbol_address(view, "table"), Type::ArrayType(i64, 4));
  view->SetCommentForAddress(symbol_address(view, "table"), "four numbers");
}

class EndToEnd : public testing::Test {
protected:
  // Builds the decorated database once for the whole suite. Each test exports that database
  // through a separate bnrun process.
  static void SetUpTestSuite() {
    work_ = new zbtest::TempDir();
    Ref<BinaryView> view = Load(fixture("program-linux-x86_64"), true, "{}");
    ASSERT_TRUE(view);
    decorate(view);
    ASSERT_TRUE(view->CreateDatabase(database(), new SaveSettings()));
    // Closing the file releases the view before the tests run bnrun on the database.
    view->GetFile()->Close();
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite, while work_ exists.
  static std::string database() { return (*work_ / "program.bndb").string(); }

  zbtest::ProcessResult bnrun(std::vector<std::string> args) { return user_.bnrun(std::move(args)); }
  zbtest::ProcessResult export_to(const fs::path& out, const std::string& input) { return user_.export_to(out, input); }

  // Shared by all tests. user_ and out_ are members, so gtest makes them anew for each test.
  static zbtest::TempDir* work_;
  dwptest::PluginUser user_;
  zbtest::TempDir out_;
};

zbtest::TempDir* EndToEnd::work_ = nullptr;

TEST_F(EndToEnd, ThePluginOffersOneCommandAndSaysItIsRegistered) {
  auto r = bnrun({"--list", fixture("program-linux-x86_64")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Exactly one command is listed, with its name and description separated by a tab.
  EXPECT_EQ(r.out, "ZUVO\\Export as DWARF\tGenerate a DWARF file\n");
  // bnrun reports the host UI: the plug-in logs into the host log. Headless it writes the bare
  // message to standard error.
  const std::string line = "[info] zuvo-dwarf-plugin: ZUVO DWARF plugin registered\n";
  ASSERT_NE(r.err.find(line), std::string::npos) << r.err;
  // find equal to rfind means the registration line appears exactly once.
  EXPECT_EQ(r.err.find(line), r.err.rfind(line));
  auto headless = bnrun({"--headless", "--list", fixture("program-linux-x86_64")});
  EXPECT_EQ(headless.out, r.out);
  // Headless output must be the bare message and nothing else.
  EXPECT_EQ(headless.err, "ZUVO DWARF plugin registered\n");
}

TEST_F(EndToEnd, ExportsTheDatabaseAndShowsWhereItWent) {
  const fs::path out = out_ / "program.dwarf";
  auto r = export_to(out, database());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // bnrun writes message boxes to stderr as tagged lines, so the test can find them there.
  EXPECT_NE(r.err.find("[message box, info] Info: DWARF saved here: " + out.string() + "\n"), std::string::npos) << r.err;
  ASSERT_TRUE(fs::exists(out));
  const std::string verify = dwptest::dwarf_verify(out.string());
  EXPECT_NE(verify.find("No errors."), std::string::npos) << verify;

  const auto listing = dwptest::dwarfdump(out.string());
  ASSERT_EQ(listing.units.size(), 1u) << listing.text;
  const Die& unit = listing.units[0];
  EXPECT_EQ(listing.format, "elf64-x86-64");
  ASSERT_TRUE(unit.get("DW_AT_producer"));
  // regex_match must match the whole value, quotes included, and asks for four dotted numbers as
  // the version.
  EXPECT_TRUE(std::regex_match(*unit.get("DW_AT_producer"),
                               std::regex(R"("BinaryNinja ABI 187 with ZUVO: \d+\.\d+\.\d+\.\d+")")))
      << *unit.get("DW_AT_producer");

  // Types.
  const Die* node = unit.find("DW_TAG_structure_type", "node");
  ASSERT_TRUE(node) << listing.text;
  EXPECT_EQ(node->number("DW_AT_byte_size"), 24u);
  EXPECT_EQ(node->child("DW_TAG_member", "flags")->number("DW_AT_bit_size"), 3u);
  // 34 = byte 4 * 8 + bit position 2.
  EXPECT_EQ(node->child("DW_TAG_member", "flags")->number("DW_AT_data_bit_offset"), 34u);
  EXPECT_EQ(node->child("DW_TAG_member", "value")->referenced_name(), "value_t");
  EXPECT_EQ(node->child("DW_TAG_member", "next")->number("DW_AT_data_member_location"), 16u);
  EXPECT_TRUE(unit.find("DW_TAG_union_type", "value_t"));
  const Die* color = unit.find("DW_TAG_enumeration_type", "color");
  ASSERT_TRUE(color);
  EXPECT_EQ(color->referenced_name(), "uint32_t");
  EXPECT_EQ(color->children_tagged("DW_TAG_enumerator").size(), 3u);
  const Die* count_t = unit.find("DW_TAG_typedef", "count_t");
  ASSERT_TRUE(count_t);
  EXPECT_EQ(count_t->referenced_name(), "uint64_t");
  EXPECT_FALSE(unit.all_tagged("DW_TAG_subroutine_type").empty());

  // Functions.
  const Die* add_pair = unit.find("DW_TAG_subprogram", "add_pair");
  ASSERT_TRUE(add_pair);
  EXPECT_TRUE(add_pair->has("DW_AT_external"));
  EXPECT_TRUE(add_pair->has("DW_AT_low_pc"));
  // The listing prints the joined comment's newline as an escaped \n inside the quotes.
  EXPECT_EQ(*add_pair->get("DW_AT_description"), "\"adds two numbers\\nadd_pair starts\"");
  auto parameters = add_pair->children_tagged("DW_TAG_formal_parameter");
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(parameters[0]->name(), "a");
  EXPECT_TRUE(parameters[0]->get("DW_AT_location")->ends_with("RDI"));
  EXPECT_EQ(parameters[1]->name(), "b");
  EXPECT_TRUE(parameters[1]->get("DW_AT_location")->ends_with("RSI"));
  const Die* sum = add_pair->child("DW_TAG_variable", "sum");
  ASSERT_TRUE(sum);
  // 0x20 below the stack pointer at entry, which lies 8 below the frame base (the call frame).
  EXPECT_EQ(*sum->get("DW_AT_location"), "DW_OP_fbreg -40");
  const auto add_pair_blocks = add_pair->children_tagged("DW_TAG_lexical_block");
  // Only the comment four bytes in made a block. The start comment went into the description
  // instead.
  ASSERT_EQ(add_pair_blocks.size(), 1u);
  EXPECT_EQ(*add_pair_blocks[0]->get("DW_AT_description"), "\"spills a\"");

  const Die* clamp = unit.find("DW_TAG_subprogram", "clamp");
  ASSERT_TRUE(clamp);
  const auto clamp_blocks = clamp->children_tagged("DW_TAG_lexical_block");
  ASSERT_GE(clamp_blocks.size(), 2u);
  // The second lexical block lines up with clamp's second basic block, where the comment was set.
  EXPECT_EQ(*clamp_blocks[1]->get("DW_AT_description"), "\"below low\"");
  ASSERT_EQ(clamp_blocks[1]->children_tagged("DW_TAG_lexical_block").size(), 1u);
  EXPECT_EQ(*clamp_blocks[1]->children_tagged("DW_TAG_lexical_block")[0]->get("DW_AT_description"), "\"returns low\"");

  const Die* sum_table = unit.find("DW_TAG_subprogram", "sum_table");
  ASSERT_TRUE(sum_table);
  EXPECT_FALSE(sum_table->has("DW_AT_external"));  // a local symbol
  EXPECT_EQ(sum_table->children_tagged("DW_TAG_formal_parameter").at(0)->referenced_name(), "count_t");
  EXPECT_EQ(sum_table->child("DW_TAG_variable", "shade")->referenced_name(), "color");
  const Die* weak_hook = unit.find("DW_TAG_subprogram", "weak_hook");
  ASSERT_TRUE(weak_hook);
  // weak_hook is a weak symbol and must still be marked external.
  EXPECT_TRUE(weak_hook->has("DW_AT_external"));

  // Data variables by binding.
  const std::tuple<const char*, bool, const char*> variables[] = {
      {"counter", true, "count_t"}, {"hidden_total", false, "int64_t"}, {"tunable", true, "int64_t"},
      {"origin", true, "pair"},     {"table", true, ""}};
  for (const auto& [name, external, type] : variables) {
    SCOPED_TRACE(name);
    const Die* v = unit.child("DW_TAG_variable", name);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->has("DW_AT_external"), external);
    if (*type) {
      EXPECT_EQ(v->referenced_name(), type);
    }
  }
  EXPECT_EQ(*unit.child("DW_TAG_variable", "table")->get("DW_AT_description"), "\"four numbers\"");
}

// gdb reads the file beside the binary and shows the view's names and types.
TEST_F(EndToEnd, GdbShowsTheExportedNamesAndTypes) {
  const fs::path out = out_ / "program.debug";
  auto r = export_to(out, database());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(fs::exists(out));
  // -nx keeps gdb from reading init files. add-symbol-file loads the exported file as symbols for
  // the fixture binary, which is given as gdb's program.
  const std::string gdb = zbtest::run_command(
      fmt::format("{} -batch -nx -ex {} -ex {} -ex {} -ex {} -ex {} -ex {} {} 2>&1", DWP_GDB,
                  zbtest::quoted("add-symbol-file " + out.string()), zbtest::quoted("ptype struct node"),
                  zbtest::quoted("whatis counter"), zbtest::quoted("ptype color"), zbtest::quoted("info functions"),
                  zbtest::quoted("info variables"), zbtest::quoted(fixture("program-linux-x86_64"))));
  const char* expected[] = {
      "type = struct node {",
      "    int32_t id;",
      "    uint32_t flags : 3;",
      "    union value_t value;",
      "    struct node *next;",
      "type = count_t",
      "type = enum color {RED, GREEN, BLUE = 16}",
      "int64_t add_pair(int64_t, int64_t);",
      "int64_t clamp(int64_t, int64_t, int64_t);",
      "static int64_t sum_table(count_t);",
      "count_t counter;",
      "static int64_t hidden_total;",
      "int64_t tunable;",
      "pair origin;",  // gdb prints the unit's variables in C++ style
      "int64_t table[4];",
  };
  // Each expected line only has to appear somewhere in the output. The whole output is printed
  // when one is missing.
  for (const char* line : expected) EXPECT_NE(gdb.find(line), std::string::npos) << line << "\n" << gdb;
}

// A second run on the same view makes a new exporter and writes the same file again.
TEST_F(EndToEnd, RunningTwiceWritesTheSameFileTwice) {
  const fs::path once = out_ / "once" / "program.dwarf";
  const fs::path twice = out_ / "twice" / "program.dwarf";
  fs::create_directories(once.parent_path());
  fs::create_directories(twice.parent_path());
  ASSERT_EQ(export_to(once, database()).exit_code, 0);
  // One process runs the command twice on the same database, and both runs answer the save dialog
  // with the same path.
  auto r = bnrun({"--answer-save", twice.string(), "--run", "ZUVO\\Export as DWARF", "--run", "ZUVO\\Export as DWARF",
                  database()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string box = "[message box, info] Info: DWARF saved here: " + twice.string() + "\n";
  const auto first = r.err.find(box);
  ASSERT_NE(first, std::string::npos) << r.err;
  // The search starts after the first box, so a success only counts if a second box exists.
  EXPECT_NE(r.err.find(box, first + 1), std::string::npos) << r.err;
  // The file from the second export in that process must be byte for byte the same as the one from
  // a separate process.
  EXPECT_EQ(zbtest::read_file(twice), zbtest::read_file(once));
}

// A database whose type is defined as a reference to itself exports: the typedef that cannot be
// resolved is logged as an error, which fails bnrun's run, and the file is written and valid.
TEST_F(EndToEnd, ADatabaseWithAReferenceLoopExports) {
  const std::string looped = (out_ / "looped.bndb").string();
  {
    Ref<BinaryView> view = Load(fixture("program-linux-x86_64"), true, "{}");
    ASSERT_TRUE(view);
    // The void definition gives self_t an id, so the next line can define it as a typedef of
    // itself.
    view->DefineUserType(QualifiedName("self_t"), Type::VoidType());
    view->DefineUserType(QualifiedName("self_t"), reference_to(view, TypedefNamedTypeClass, "self_t"));
    view->DefineUserDataVariable(symbol_address(view, "counter"), reference_to(view, TypedefNamedTypeClass, "self_t"));
    ASSERT_TRUE(view->CreateDatabase(looped, new SaveSettings()));
    view->GetFile()->Close();
  }
  const fs::path out = out_ / "looped.dwarf";
  auto r = export_to(out, looped);
  // Exit code 1 comes from the logged error, even though the file is still written.
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("[error] zuvo-dwarf-plugin: Can't resolve the typedef of self_t\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("DWARF saved here: " + out.string()), std::string::npos) << r.err;
  const std::string verify = dwptest::dwarf_verify(out.string());
  EXPECT_NE(verify.find("No errors."), std::string::npos) << verify;
}

TEST_F(EndToEnd, CancellingTheDialogWritesNothingAndShowsNothing) {
  // No --answer-save, so the save dialog is cancelled.
  auto r = bnrun({"--run", "ZUVO\\Export as DWARF", database()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("[message box"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Debug Information"), std::string::npos) << r.err;
  // The run created nothing, not even a file, in the test's output directory.
  EXPECT_TRUE(fs::is_empty(out_.path()));
}

TEST_F(EndToEnd, AnUnwritablePathLogsAnErrorAndShowsNoBox) {
  const fs::path out = out_ / "missing folder" / "program.dwarf";
  auto r = export_to(out, database());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("[error] zuvo-dwarf-plugin: Can't write the DWARF file " + out.string() + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("[message box"), std::string::npos) << r.err;
  // The exporter must not create the missing folder.
  EXPECT_FALSE(fs::exists(out.parent_path()));
}

// Other containers and architectures, straight from the binaries.
TEST_F(EndToEnd, OtherFormatsAndArchitecturesVerify) {
  // Each case pairs a fixture binary with the container name llvm-dwarfdump should report.
  const std::pair<const char*, const char*> cases[] = {
      {"program-linux-aarch64", "elf64-littleaarch64"},
      {"program-windows-x86_64.exe", "COFF-x86-64"},
      {"program-mac-x86_64", "Mach-O 64-bit x86-64"},
  };
  for (const auto& [name, format] : cases) {
    SCOPED_TRACE(name);
    const fs::path out = out_ / (std::string(name) + ".dwarf");
    auto r = export_to(out, fixture(name));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("DWARF saved here: " + out.string()), std::string::npos) << r.err;
    const std::string verify = dwptest::dwarf_verify(out.string());
    EXPECT_NE(verify.find("No errors."), std::string::npos) << verify;
    const auto listing = dwptest::dwarfdump(out.string());
    EXPECT_EQ(listing.format, format);
    ASSERT_EQ(listing.units.size(), 1u);
    // Accepts either spelling, so the same check covers all three containers.
    EXPECT_TRUE(listing.units[0].find("DW_TAG_subprogram", "clamp") ||
                listing.units[0].find("DW_TAG_subprogram", "_clamp"))  // Mach-O names begin with '_'
        << listing.text;
  }
}

}  // namespace
