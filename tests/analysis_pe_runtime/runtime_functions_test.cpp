// The runtime-functions pass as a user runs it: bnrun runs "ZUVO\Enhance Analysis" on Windows
// images built by clang and lld, the saved database is read back, and what it holds is compared
// with llvm-readobj --unwind on the same image.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "enhance_run.h"
#include "files.h"
#include "unwind_oracle.h"

using namespace BinaryNinja;
using analysis_pe_runtime_test::readobj_runtime_functions;
using analysis_pe_runtime_test::RuntimeFunction;
using analysis_test::EnhanceRunner;
using analysis_test::OpenView;
using analysis_test::user_functions;

namespace {

// The outcome of one bnrun process together with the database it saved, opened again.
struct Saved {
  zbtest::ProcessResult run;
  OpenView view;
};

class RuntimeFunctionsRun : public testing::Test {
protected:
  // runner_.enhance fills db with the saved database's path. A failing exit or an unopenable
  // database is reported as a failure, but the Saved value is still returned, so callers assert on
  // view.
  Saved enhance(const std::string& file, int times = 1) {
    std::string db;
    Saved saved{runner_.enhance(file, db, times), {}};
    EXPECT_EQ(saved.run.exit_code, 0) << saved.run.err;
    saved.view = analysis_test::open_database(db);
    EXPECT_TRUE(saved.view) << db;
    return saved;
  }
  // The same file saved by bnrun without the command.
  OpenView plain(const std::string& file) {
    // A fixed path in the runner's work directory, for the database saved without the command.
    const std::string db = (runner_.work() / "plain.bndb").string();
    zbtest::ProcessResult r = runner_.bnrun({"--save-db", db}, file);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return analysis_test::open_database(db);
  }

  EnhanceRunner runner_;
};

// Name and type of the data variable at an address, as the pass leaves it.
struct Defined {
  std::string name;
  std::string type;  // the type's text
  uint64_t width = 0;
  uint64_t count = 0;  // elements of an array
};

// Keeps only variables whose names start with __arm64_ (rfind at position 0 tests the prefix),
// keyed by address. A named type reference is resolved through the view so that width is the
// referenced type's, or 0 if it cannot be resolved.
std::map<uint64_t, Defined> analysis_data(BinaryView& view) {
  std::map<uint64_t, Defined> out;
  for (const auto& v : analysis_test::named_variables(view)) {
    if (v.name.rfind("__arm64_", 0) != 0) continue;
    Ref<Type> t = v.type;
    Ref<Type> resolved = t->GetClass() == NamedTypeReferenceClass ? view.GetTypeByRef(t->GetNamedTypeReference()) : t;
    out[v.address] = {v.name, t->GetString(), resolved ? resolved->GetWidth() : 0,
                      t->GetClass() == ArrayTypeClass ? t->GetElementCount() : 0};
  }
  return out;
}

TEST_F(RuntimeFunctionsRun, X64GetsOneUserFunctionPerEntryAndNoData) {
  struct Case {
    std::string file;
    bool has_load_configuration;  // whose pass defines data of its own
  };
  for (const Case& c : {Case{zbtest::fixture_path("pe", "library_x86_64.dll"), true},
                        Case{zbtest::fixture_path("functions", "shapes_windows_x86_64.dll"), false}}) {
    SCOPED_TRACE(c.file);
    // 12 is the x64 RUNTIME_FUNCTION size of three RVAs, used to place entry i at table + i * 12.
    const std::vector<RuntimeFunction> oracle = readobj_runtime_functions(c.file, 12);
    ASSERT_GE(oracle.size(), 3u);
    Saved saved = enhance(c.file);
    ASSERT_TRUE(saved.view);
    std::map<uint64_t, std::string> expected;
    // Each entry's start address must be exactly one windows-x86_64 user function, with no other
    // user functions.
    for (const RuntimeFunction& rf : oracle) expected[rf.function] = "windows-x86_64";
    EXPECT_EQ(user_functions(*saved.view), expected);
    // x64 entries get functions only: no __arm64_ variable at all, and no variable on any .pdata
    // entry.
    EXPECT_TRUE(analysis_data(*saved.view).empty());
    for (const RuntimeFunction& rf : oracle) {
      DataVariable var;
      EXPECT_FALSE(saved.view->GetDataVariableAtAddress(rf.pdata, var));
    }
    // Without a load configuration, the counts must equal those of a plain bnrun save. The other
    // library's load-configuration pass adds data of its own, so it is left out of this check.
    if (!c.has_load_configuration) {
      OpenView before = plain(c.file);
      ASSERT_TRUE(before);
      EXPECT_EQ(saved.view->GetDataVariables().size(), before->GetDataVariables().size());
      EXPECT_EQ(saved.view->GetSymbols().size(), before->GetSymbols().size());
    }
  }
}

TEST_F(RuntimeFunctionsRun, Arm64EntriesAndUnwindRecordsAreTypedWhereTheyLie) {
  const std::string file = zbtest::fixture_path("pe", "library_aarch64.dll");
  // Expected variables come from the readobj oracle with 8-byte records. The pass must define
  // exactly these, each with an auto-defined data symbol.
  const std::vector<RuntimeFunction> oracle = readobj_runtime_functions(file, 8);
  Saved saved = enhance(file);
  ASSERT_TRUE(saved.view);

  std::map<uint64_t, std::string> functions;
  std::map<uint64_t, Defined> expected;
  size_t extended = 0, handlers = 0, scopes = 0, packed = 0;
  for (const RuntimeFunction& rf : oracle) {
    functions[rf.function] = "windows-aarch64";
    expected[rf.pdata] = {"__arm64_runtime_function_entry", "_ZUVO_IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY", 8, 0};
    // A packed entry has no xdata record, so only its .pdata entry is typed.
    if (!rf.xdata) {
      ++packed;
      continue;
    }
    const auto& x = *rf.xdata;
    // The extended header is two words (8 bytes); the plain one is a single word.
    if (x.extended) {
      ++extended;
      expected[x.address] = {"__arm64_runtime_function_entry_xdata_extended",
                             "struct ZUVO_IMAGE_ARM64_RUNTIME_FUNCTION_EXTENDED_ENTRY", 8, 0};
    } else {
      expected[x.address] = {"__arm64_runtime_function_entry_xdata",
                             "struct ZUVO_IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY_XDATA", 4, 0};
    }
    if (x.scopes) {
      // Scopes are one word each, so 3 scopes give uint32_t[3] of 12 bytes.
      ++scopes;
      expected[x.scopes_at()] = {"__arm64_epilog_scopes", "uint32_t[" + std::to_string(x.scopes) + "]", x.scopes * 4,
                                 x.scopes};
    }
    if (x.code_bytes)
      expected[x.codes_at()] = {"__arm64_unwind_code", "uint8_t[" + std::to_string(x.code_bytes) + "]", x.code_bytes,
                                x.code_bytes};
    if (x.handler) {
      ++handlers;
      expected[x.handler_at()] = {"__arm64_runtime_function_exception_handler", "RVA", 4, 0};
    }
  }
  // The fixture has every kind of record the pass types.
  EXPECT_GT(packed, 0u);
  EXPECT_GT(extended, 0u);
  EXPECT_GT(handlers, 0u);
  EXPECT_GT(scopes, 1u);

  EXPECT_EQ(user_functions(*saved.view), functions);
  const std::map<uint64_t, Defined> found = analysis_data(*saved.view);
  // Equal sizes plus the lookups below mean no extra __arm64_ variable exists.
  ASSERT_EQ(found.size(), expected.size());
  for (const auto& [address, want] : expected) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << address << " " << want.name);
    auto it = found.find(address);
    ASSERT_NE(it, found.end());
    EXPECT_EQ(it->second.name, want.name);
    EXPECT_EQ(it->second.type, want.type);
    EXPECT_EQ(it->second.width, want.width);
    EXPECT_EQ(it->second.count, want.count);
    Ref<Symbol> symbol = analysis_test::internal_symbol(*saved.view, address);
    EXPECT_EQ(symbol->GetType(), DataSymbol);
    EXPECT_TRUE(symbol->IsAutoDefined());
  }
}

TEST_F(RuntimeFunctionsRun, FragmentIsTypedAndReservedFlagGetsItsFunctionOnly) {
  // Of three entries, only the first two get variables, at their .pdata entries. The third gets
  // none at its .pdata, yet its function is still among the user functions.
  const std::string file = zbtest::fixture_path("analysis_pe_runtime", "fragments_aarch64.dll");
  const std::vector<RuntimeFunction> oracle = readobj_runtime_functions(file, 8);
  ASSERT_EQ(oracle.size(), 3u);
  Saved saved = enhance(file);
  ASSERT_TRUE(saved.view);
  std::map<uint64_t, std::string> functions;
  for (const RuntimeFunction& rf : oracle) functions[rf.function] = "windows-aarch64";
  EXPECT_EQ(user_functions(*saved.view), functions);

  // The hand-written records of the fixture: flag 2 (fragment), then flag 3 (reserved), last.
  const std::map<uint64_t, Defined> found = analysis_data(*saved.view);
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(found.count(oracle[0].pdata), 1u);
  ASSERT_EQ(found.count(oracle[1].pdata), 1u);
  EXPECT_EQ(found.at(oracle[1].pdata).name, "__arm64_runtime_function_entry");
  EXPECT_EQ(found.count(oracle[2].pdata), 0u);
}

TEST_F(RuntimeFunctionsRun, SecondRunAddsNothing) {
  const std::string file = zbtest::fixture_path("pe", "library_aarch64.dll");
  Saved once = enhance(file);
  std::string db;
  // The second database, twice.bndb, must match the first in functions, variables, types, symbols,
  // and the __arm64_ name and type at each address.
  zbtest::ProcessResult twice_run = runner_.enhance(file, db, 2, "twice.bndb");
  ASSERT_EQ(twice_run.exit_code, 0) << twice_run.err;
  OpenView twice = analysis_test::open_database(db);
  ASSERT_TRUE(once.view && twice);

  EXPECT_EQ(user_functions(*twice), user_functions(*once.view));
  EXPECT_EQ(twice->GetDataVariables().size(), once.view->GetDataVariables().size());
  EXPECT_EQ(twice->GetTypes().size(), once.view->GetTypes().size());
  EXPECT_EQ(twice->GetSymbols().size(), once.view->GetSymbols().size());
  const auto first = analysis_data(*once.view), second = analysis_data(*twice);
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [address, d] : first) {
    ASSERT_EQ(second.count(address), 1u);
    EXPECT_EQ(second.at(address).name, d.name);
    EXPECT_EQ(second.at(address).type, d.type);
  }
  // The second run found every place taken and said so, once per definition.
  size_t refusals = 0;
  // Counts every occurrence by resuming the search one character after the last match.
  for (size_t at = twice_run.err.find("already defined at 0x"); at != std::string::npos;
       at = twice_run.err.find("already defined at 0x", at + 1))
    ++refusals;
  // There is one refusal per __arm64_ definition of the first run.
  EXPECT_EQ(refusals, first.size());
  EXPECT_NE(twice_run.err.find("Type 'ZUVO_IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY' already defined at 0x00000001800"),
            std::string::npos)
      << twice_run.err;
}

}  // namespace
