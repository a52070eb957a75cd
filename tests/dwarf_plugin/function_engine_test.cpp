// Analysis functions as the export writes them: address ranges and entry points, parameter names
// and registers, stack variables, comments as descriptions and lexical blocks, external flags.
// The fixture program is loaded with analysis; llvm-objdump says where its instructions are.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include <fmt/format.h>

#include "export_harness.h"
#include "objdump_listing.h"

namespace {

using namespace BinaryNinja;
using dwptest::Die;
using dwptest::ExportResult;

// SetUp analyses this fixture afresh for each test; llvm-objdump lists its instruction addresses
// once per suite.
const std::string kProgram = dwptest::fixture("program-linux-x86_64");

// A half-open interval [start, end). The defaulted comparison orders by start, then by end, which
// the sort in the range-list test relies on.
struct Range {
  uint64_t start = 0, end = 0;
  auto operator<=>(const Range&) const = default;
};
// Lets gtest print a failing Range in hex as [0xstart, 0xend).
void PrintTo(const Range& r, std::ostream* os) { *os << std::hex << "[0x" << r.start << ", 0x" << r.end << ")"; }

// The ranges an entry covers: its low and high address, or its range list.
std::vector<Range> ranges_of(const Die& die) {
  std::vector<Range> out;
  // DW_AT_high_pc may hold an end address or a length from low_pc, and a value below low_pc is
  // taken as a length. For example, low 0x1000 with high 0x20 gives [0x1000, 0x1020), and high
  // 0x1020 gives the same range directly.
  if (auto low = die.number("DW_AT_low_pc")) {
    const std::string* high = die.get("DW_AT_high_pc");
    // A low address without a high one yields no range at all.
    if (!high) return out;
    // Base 0 lets stoull read the 0x-prefixed hex text as well as a decimal number.
    const uint64_t value = std::stoull(*high, nullptr, 0);
    out.push_back({*low, value < *low ? *low + value : value});
    return out;
  }
  if (const std::string* list = die.get("DW_AT_ranges")) {
    // Each pair in the dumped range list is printed as [0xA, 0xB); the regex captures both hex
    // numbers.
    static const std::regex pair(R"(\[0x([0-9a-f]+), 0x([0-9a-f]+)\))");
    for (std::sregex_iterator it(list->begin(), list->end(), pair), end; it != end; ++it)
      out.push_back({std::stoull((*it)[1].str(), nullptr, 16), std::stoull((*it)[2].str(), nullptr, 16)});
  }
  return out;
}

class FunctionEngine : public testing::Test {
protected:
  // llvm-objdump runs once for the whole suite, and TearDownTestSuite frees the listing.
  static void SetUpTestSuite() { listing_ = new std::vector<fntest::ObjdumpFunction>(fntest::objdump_functions(kProgram)); }
  static void TearDownTestSuite() {
    delete listing_;
    listing_ = nullptr;
  }

  void SetUp() override {
    // Each test gets a newly analysed view, so the user types, variables and comments one test
    // sets do not reach another.
    view_ = test_views::OpenView(Load(kProgram, true, "{}"));
    ASSERT_TRUE(view_);
    platform_ = view_->GetDefaultPlatform();
    // The signed 8-byte integer used as parameter, return and variable type throughout; the export
    // names it int64_t.
    int64_type_ = Type::IntegerType(8, true);
  }

  Ref<Function> function(const std::string& name) {
    // Matches on the symbol's short name among analysed functions. A missing name records a
    // failure and returns null.
    for (const auto& f : view_->GetAnalysisFunctionList())
      if (f->GetSymbol()->GetShortName() == name) return f;
    ADD_FAILURE() << "no function " << name;
    return nullptr;
  }

  static const fntest::ObjdumpFunction& listed(const std::string& name) {
    for (const auto& f : *listing_)
      if (f.name == name) return f;
    // Throwing lets this return a reference; gtest reports the exception as a failure of the
    // running test.
    throw std::runtime_error("llvm-objdump lists no " + name);
  }

  // Every test writes the same file name, but each inside its own temporary directory.
  ExportResult export_view() { return dwptest::run_export(view_.get(), dir_ / "functions.dwarf"); }

  static const Die* subprogram(const ExportResult& result, const std::string& name) {
    // unit() also fails the test unless exactly one compilation unit was written.
    const Die* d = result.unit().find("DW_TAG_subprogram", name);
    EXPECT_TRUE(d) << name << "\n" << result.dwarf.text;
    return d;
  }

  Ref<Type> function_type(Ref<Type> returns, std::vector<FunctionParameter> parameters, bool variadic = false) {
    // Uses the platform's default calling convention so the host gives each parameter its default
    // location. Confidence 255 makes the variadic flag certain.
    return Type::FunctionType(returns, platform_->GetDefaultCallingConvention(), parameters,
                              Confidence<bool>(variadic, 255));
  }

  // Shared by all tests of the suite; filled in SetUpTestSuite.
  static std::vector<fntest::ObjdumpFunction>* listing_;
  zbtest::TempDir dir_;
  test_views::OpenView view_;
  Ref<Platform> platform_;
  Ref<Type> int64_type_;
};

// Null until SetUpTestSuite runs.
std::vector<fntest::ObjdumpFunction>* FunctionEngine::listing_ = nullptr;

TEST_F(FunctionEngine, OneRangeGivesLowAndHighAndSeveralGiveARangeList) {
  const auto& add_pair = listed("add_pair");
  const auto& split = listed("split");
  ExportResult result = export_view();

  const Die* single = subprogram(result, "add_pair");
  ASSERT_TRUE(single);
  // The single range ends just past the return instruction, which objdump may spell retq or ret.
  const auto& ret = *std::find_if(add_pair.insns.begin(), add_pair.insns.end(),
                                  [](const auto& i) { return i.mnemonic == "retq" || i.mnemonic == "ret"; });
  EXPECT_EQ(ranges_of(*single), (std::vector<Range>{{add_pair.start, ret.address + ret.length}}));
  EXPECT_FALSE(single->has("DW_AT_ranges"));
  EXPECT_FALSE(single->has("DW_AT_entry_pc"));  // the range begins at the entry point

  // split's rarely taken part lies before its entry: two ranges and the entry point named apart.
  // (The editor writes the range holding the entry first, whatever order it is given.)
  const Die* two = subprogram(result, "split");
  ASSERT_TRUE(two);
  EXPECT_FALSE(two->has("DW_AT_high_pc"));
  // The second listed instruction of split is the branch whose target is the part lying before the
  // entry.
  const auto& je = split.insns.at(1);
  ASSERT_TRUE(je.target);
  const uint64_t rare = *je.target;
  std::vector<Range> written = ranges_of(*two);
  std::sort(written.begin(), written.end());
  // The written ranges are sorted before comparing, so only their contents are checked: 6 bytes at
  // the branch target and 0xc bytes from the entry.
  EXPECT_EQ(written, (std::vector<Range>{{rare, rare + 6}, {split.start, split.start + 0xc}}));
  EXPECT_EQ(two->number("DW_AT_entry_pc"), split.start);
}

TEST_F(FunctionEngine, ParametersAreNamedAndLocatedOnlyForDefaultLocations) {
  // clamp (unnamed, count, unnamed) with the calling convention's locations.
  function("clamp")->SetUserType(function_type(int64_type_, {FunctionParameter("", int64_type_),
                                                             FunctionParameter("count", int64_type_),
                                                             FunctionParameter("", int64_type_)}));
  // add_pair with a location of its own: no register is claimed.
  Ref<Architecture> arch = platform_->GetArchitecture();
  // rcx as a register variable for the first parameter, which is not where the convention's
  // default would place it (RDI in the expected table).
  const Variable rcx(RegisterVariableSourceType, 0, arch->GetRegisterByName("rcx"));
  function("add_pair")->SetUserType(function_type(
      int64_type_, {FunctionParameter("a", int64_type_, false, ValueLocation(rcx)), FunctionParameter("b", int64_type_)}));
  // weak_hook with seven parameters: the seventh lies on the stack, just above the return address,
  // at the call frame address.
  std::vector<FunctionParameter> seven;
  // Seven integer parameters, one more than the six registers the expected table assigns, so p6
  // lands on the stack.
  for (int i = 0; i < 7; ++i) seven.emplace_back("p" + std::to_string(i), int64_type_);
  function("weak_hook")->SetUserType(function_type(Type::VoidType(), seven));
  ExportResult result = export_view();

  struct Expected {
    const char* function;
    std::vector<std::pair<std::string, std::string>> parameters;  // name, register or location ("" none)
  };
  // Unnamed parameters are written as arg_N by their index; for example, clamp's third, unnamed
  // parameter becomes arg_2.
  const Expected cases[] = {
      {"clamp", {{"arg_0", "RDI"}, {"count", "RSI"}, {"arg_2", "RDX"}}},
      {"add_pair", {{"a", ""}, {"b", "RSI"}}},
      {"weak_hook",
       {{"p0", "RDI"}, {"p1", "RSI"}, {"p2", "RDX"}, {"p3", "RCX"}, {"p4", "R8"}, {"p5", "R9"}, {"p6", "DW_OP_fbreg +0"}}},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.function);
    const Die* f = subprogram(result, c.function);
    ASSERT_TRUE(f);
    auto parameters = f->children_tagged("DW_TAG_formal_parameter");
    ASSERT_EQ(parameters.size(), c.parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
      EXPECT_EQ(parameters[i]->name(), c.parameters[i].first);
      EXPECT_EQ(parameters[i]->referenced_name(), "int64_t");
      const std::string* location = parameters[i]->get("DW_AT_location");
      if (c.parameters[i].second.empty()) {
        EXPECT_FALSE(location) << *location;
      } else {
        ASSERT_TRUE(location) << c.parameters[i].first;
        const std::string& place = c.parameters[i].second;
        // A location matches either exactly or as its last word after a space. For example, a dump
        // text ending in " RDI" matches RDI.
        EXPECT_TRUE(*location == place || location->ends_with(" " + place)) << *location;
      }
    }
  }
  EXPECT_EQ(subprogram(result, "clamp")->referenced_name(), "int64_t");
  EXPECT_FALSE(subprogram(result, "weak_hook")->has("DW_AT_type"));  // returns void
}

TEST_F(FunctionEngine, UserStackVariablesKeepTheirOffsetsAndTypes) {
  Ref<Function> add_pair = function("add_pair");
  add_pair->CreateUserStackVariable(-0x28, Confidence<Ref<Type>>(int64_type_, 255), "far_local");
  // Has no type and zero confidence: it is still written, but without DW_AT_type.
  add_pair->CreateUserStackVariable(-0x18, Confidence<Ref<Type>>(nullptr, 0), "untyped");
  add_pair->CreateUserStackVariable(8, Confidence<Ref<Type>>(Type::IntegerType(4, false), 255), "above");
  add_pair->CreateUserStackVariable(0x10, Confidence<Ref<Type>>(int64_type_, 255), "second_argument");
  // An auto-created variable, as opposed to a user one; the expected names show it is left out of
  // the export.
  add_pair->CreateAutoStackVariable(-0x10, Confidence<Ref<Type>>(int64_type_, 100), "auto_spill");
  ExportResult result = export_view();
  const Die* f = subprogram(result, "add_pair");
  ASSERT_TRUE(f);

  auto variables = f->children_tagged("DW_TAG_variable");
  std::vector<std::string> names;
  for (const Die* v : variables) names.push_back(v->name());
  // By ascending offset.
  EXPECT_EQ(names, (std::vector<std::string>{"far_local", "untyped", "above", "second_argument"}));
  EXPECT_EQ(*f->get("DW_AT_frame_base"), "DW_OP_call_frame_cfa");
  // Offsets are signed, from the stack pointer at entry: locals below it, stack arguments above
  // it. On x86-64 it lies 8 bytes (the return address) below the call frame address the frame
  // base names.
  struct Expected {
    const char* name;
    int64_t offset;
    const char* type;
  };
  const Expected cases[] = {
      {"far_local", -0x28, "int64_t"},
      {"untyped", -0x18, ""},
      {"above", 8, "uint32_t"},
      {"second_argument", 0x10, "int64_t"},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    const Die* v = f->child("DW_TAG_variable", c.name);
    ASSERT_TRUE(v);
    const std::string* location = v->get("DW_AT_location");
    ASSERT_TRUE(location);
    // The offset from the stack pointer at entry becomes one from the CFA by subtracting 8. For
    // example, far_local at -0x28 is written as DW_OP_fbreg -48, and above at 8 as DW_OP_fbreg +0.
    EXPECT_EQ(*location, fmt::format("DW_OP_fbreg {:+}", c.offset - 8));
    EXPECT_EQ(v->referenced_name(), c.type);
    // DW_AT_type is present exactly when a type name is expected, so untyped has none.
    EXPECT_EQ(v->has("DW_AT_type"), *c.type != '\0');
  }
}

// A function taking further arguments ends its parameters in C's `...`, as the compiler writes it.
TEST_F(FunctionEngine, AVariadicFunctionEndsItsParametersInUnspecifiedOnes) {
  // clamp gets a single named parameter and is marked variadic.
  function("clamp")->SetUserType(function_type(int64_type_, {FunctionParameter("count", int64_type_)}, true));
  ExportResult result = export_view();
  const Die* f = subprogram(result, "clamp");
  ASSERT_TRUE(f);
  std::vector<std::string> tags;
  for (const Die& child : f->children)
    if (child.tag != "DW_TAG_lexical_block") tags.push_back(child.tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"DW_TAG_formal_parameter", "DW_TAG_unspecified_parameters"}));
  // add_pair is not variadic and gets no unspecified-parameters entry.
  EXPECT_FALSE(subprogram(result, "add_pair")->child("DW_TAG_unspecified_parameters", ""));
}

// A user stack variable over a stack argument's slot under the argument's own name is that
// argument, already located: it is not written twice. One of another name is its own variable.
TEST_F(FunctionEngine, AStackArgumentIsNotRepeatedAsAVariableOfItsSlot) {
  std::vector<FunctionParameter> seven;
  for (int i = 0; i < 7; ++i) seven.emplace_back("p" + std::to_string(i), int64_type_);
  Ref<Function> hook = function("weak_hook");
  hook->SetUserType(function_type(Type::VoidType(), seven));
  // Both user variables cover entry offset 8, the slot of the seventh argument; one reuses the
  // argument's name and one does not.
  hook->CreateUserStackVariable(8, Confidence<Ref<Type>>(int64_type_, 255), "p6");
  hook->CreateUserStackVariable(8, Confidence<Ref<Type>>(int64_type_, 255), "seventh");
  ExportResult result = export_view();
  const Die* f = subprogram(result, "weak_hook");
  ASSERT_TRUE(f);
  std::vector<std::string> variables;
  for (const Die* v : f->children_tagged("DW_TAG_variable")) variables.push_back(v->name());
  // The variable named p6 duplicates the parameter and is dropped, while seventh is kept.
  EXPECT_EQ(variables, std::vector<std::string>{"seventh"});
  // Entry offset 8 minus the 8-byte return address gives CFA+0 for both the variable and the
  // parameter.
  EXPECT_EQ(*f->child("DW_TAG_variable", "seventh")->get("DW_AT_location"), "DW_OP_fbreg +0");
  EXPECT_EQ(*f->child("DW_TAG_formal_parameter", "p6")->get("DW_AT_location"), "DW_OP_fbreg +0");
}

TEST_F(FunctionEngine, CommentsOfAOneBlockFunctionDescribeItAndMarkTheirInstructions) {
  const auto& listing = listed("add_pair");
  Ref<Function> add_pair = function("add_pair");
  // The rest of this test assumes add_pair is a single basic block, so the test stops here when it
  // is not.
  ASSERT_EQ(add_pair->GetBasicBlocks().size(), 1u);
  const auto& second = listing.insns.at(2);
  const auto& fourth = listing.insns.at(4);
  add_pair->SetComment("adds two numbers");
  add_pair->SetCommentForAddress(fourth.address, "the sum");  // set before the earlier one
  add_pair->SetCommentForAddress(second.address, "keeps b");
  add_pair->SetCommentForAddress(listing.start, "entry of add_pair");
  const auto& padding = listing.insns.back();  // after the return: in no basic block
  add_pair->SetCommentForAddress(padding.address, "padding");
  ExportResult result = export_view();
  const Die* f = subprogram(result, "add_pair");
  ASSERT_TRUE(f);

  ASSERT_TRUE(f->get("DW_AT_description"));
  // The function comment and the comment at the entry address are joined into one description, in
  // that order, separated by a newline.
  EXPECT_EQ(*f->get("DW_AT_description"), "\"adds two numbers\\nentry of add_pair\"");
  auto blocks = f->children_tagged("DW_TAG_lexical_block");
  // Only the two comments on inner instructions get lexical blocks, each covering just its
  // instruction. They come out in address order even though the later one was set first.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(ranges_of(*blocks[0]), (std::vector<Range>{{second.address, second.address + second.length}}));
  EXPECT_EQ(*blocks[0]->get("DW_AT_description"), "\"keeps b\"");
  EXPECT_EQ(ranges_of(*blocks[1]), (std::vector<Range>{{fourth.address, fourth.address + fourth.length}}));
  EXPECT_EQ(*blocks[1]->get("DW_AT_description"), "\"the sum\"");
  // The comment past the return lies in no basic block and is written nowhere.
  EXPECT_EQ(result.dwarf.text.find("padding"), std::string::npos);
  EXPECT_TRUE(result.at_level(WarningLog).empty());
  // The debug message for an added comment appears exactly once.
  EXPECT_EQ(result.count(DebugLog, fmt::format("Adding comment for: {:#x}: keeps b", second.address)), 1u);
}

TEST_F(FunctionEngine, CommentsOfASeveralBlockFunctionGoIntoTheBlocks) {
  const auto& listing = listed("clamp");
  Ref<Function> clamp = function("clamp");
  std::set<uint64_t> starts;
  // The starts of all listed functions are passed to expected_blocks with the listing.
  for (const auto& f : *listing_) starts.insert(f.start);
  const std::vector<fntest::Block> expected = fntest::expected_blocks(listing, fntest::IsaFamily::X86, starts);
  ASSERT_GE(expected.size(), 3u);
  const fntest::Block second_block = expected[1];
  auto inside = std::find_if(listing.insns.begin(), listing.insns.end(),
                             [&](const auto& i) { return i.address > second_block.start && i.address < second_block.end; });
  ASSERT_NE(inside, listing.insns.end());
  clamp->SetCommentForAddress(second_block.start, "value below low");
  clamp->SetCommentForAddress(inside->address, "take low");
  ExportResult result = export_view();
  const Die* f = subprogram(result, "clamp");
  ASSERT_TRUE(f);

  // A function with several blocks gets no description of its own; its comments go into the
  // blocks.
  EXPECT_FALSE(f->has("DW_AT_description"));
  auto blocks = f->children_tagged("DW_TAG_lexical_block");
  ASSERT_EQ(blocks.size(), expected.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(ranges_of(*blocks[i]), (std::vector<Range>{{expected[i].start, expected[i].end}}));
    // Only the second block carries a description, and only it holds one nested block, for the
    // comment on the inner instruction.
    EXPECT_EQ(blocks[i]->has("DW_AT_description"), i == 1);
    EXPECT_EQ(blocks[i]->children_tagged("DW_TAG_lexical_block").size(), i == 1 ? 1u : 0u);
  }
  EXPECT_EQ(*blocks[1]->get("DW_AT_description"), "\"value below low\"");
  const Die* nested = blocks[1]->children_tagged("DW_TAG_lexical_block").at(0);
  EXPECT_EQ(ranges_of(*nested), (std::vector<Range>{{inside->address, inside->address + inside->length}}));
  EXPECT_EQ(*nested->get("DW_AT_description"), "\"take low\"");
}

// An address inside an instruction decodes to nothing: its block would be empty, the editor
// refuses it and the export says so and goes on.
TEST_F(FunctionEngine, ARefusedInstructionBlockIsReportedAndSkipped) {
  const auto& listing = listed("split");
  const auto& je = listing.insns.at(1);
  // The branch must be 6 bytes long so that an offset of 4 still falls inside it.
  ASSERT_EQ(je.length, 6u);
  const uint64_t mid = je.address + 4;  // ff ff: no instruction
  Ref<Function> split = function("split");
  split->SetCommentForAddress(mid, "inside the branch");
  // A comment on the third instruction is still placed in a described block.
  split->SetCommentForAddress(listing.insns.at(2).address, "not taken");
  ExportResult result = export_view();
  EXPECT_EQ(result.at_level(WarningLog),
            std::vector<std::string>{fmt::format("Failed to create inst block for addr: split:{:#x}", mid)});
  const Die* f = subprogram(result, "split");
  ASSERT_TRUE(f);
  size_t described = 0;
  // Blocks are counted at every depth, so exactly one described block means only the valid comment
  // was placed.
  for (const Die* b : f->all_tagged("DW_TAG_lexical_block"))
    if (b->has("DW_AT_description")) ++described;
  EXPECT_EQ(described, 1u);
  EXPECT_EQ(result.dwarf.text.find("inside the branch"), std::string::npos);
}

TEST_F(FunctionEngine, BindingsDecideTheExternalFlag) {
  // Each case pairs a function with whether DW_AT_external is expected; sum_table is the only one
  // expected without it.
  const std::pair<const char*, bool> cases[] = {
      {"add_pair", true}, {"weak_hook", true}, {"sum_table", false}, {"program_entry", true}};
  ExportResult result = export_view();
  for (const auto& [name, external] : cases) {
    const Die* f = subprogram(result, name);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->has("DW_AT_external"), external) << name;
  }
}

// Functions of a raw view: names from the symbol's short name, no binding, and two functions of
// different platforms at one address.
TEST_F(FunctionEngine, RawViewFunctionsAreNamedByTheirShortNames) {
  test_views::OpenView raw = dwptest::raw_x86_64_view();
  Ref<Platform> x86_64 = raw->GetDefaultPlatform();
  // A local-binding symbol at 0x20 whose short, full and raw names all differ; only the short name
  // should appear.
  raw->DefineUserSymbol(new Symbol(FunctionSymbol, "short_name", "full::short_name", "raw_short_name", 0x20, LocalBinding));
  ASSERT_TRUE(raw->CreateUserFunction(x86_64, 0x20));
  ASSERT_TRUE(raw->CreateUserFunction(x86_64, 0x40));
  // A second function at 0x40 for another platform. Both are written and, having no symbol, each
  // is named sub_40, so the name appears twice.
  ASSERT_TRUE(raw->CreateUserFunction(Platform::GetByName("linux-x86"), 0x40));
  ExportResult result = dwptest::run_export(raw.get(), dir_ / "raw.dwarf");
  const Die& unit = result.unit();
  std::vector<std::string> names;
  for (const Die* f : unit.all_tagged("DW_TAG_subprogram")) {
    names.push_back(f->name());
    // No function of this raw view is marked external.
    EXPECT_FALSE(f->has("DW_AT_external"));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"short_name", "sub_40", "sub_40"}));
}

}  // namespace
