// Android objects whose data the dynamic linker relocates against their own symbols with
// addends, next to relative pointers to code and strings; on the 32-bit machines the packed
// table keeps no addends, the slots hold them. "ZUVO\Enhance Analysis", run by bnrun and through
// the tools, writes what the dynamic linker would and types every slot by its target; running
// it again (on the same view, on the saved database, on an updated database) changes nothing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <string>

#include "android_objects.h"
#include "oracle.h"
#include "user_session.h"

namespace analysis_elf_test {
namespace {

using namespace BinaryNinja;

struct SlotState {
  uint64_t value = 0;
  std::string type;
  bool operator==(const SlotState&) const = default;
};

void PrintTo(const SlotState& s, std::ostream* os) { *os << fmt::format("0x{:x} '{}'", s.value, s.type); }

class RelocatedSlots : public testing::TestWithParam<AndroidObject> {
protected:
  void SetUp() override {
    facts_ = read_facts(GetParam().file());
    ASSERT_FALSE(facts_.relocations.empty());
    ASSERT_FALSE(facts_.segments.empty());
  }

  // Every slot of the packed and RELR tables holds what the dynamic linker writes there at the
  // link address and is typed by what that points at; a slot whose symbol is undefined keeps the
  // file's bytes and is reported.
  void expect_relocated(BinaryView& view, const RunResult& run) const {
    Ref<Platform> platform = view.GetDefaultPlatform();
    size_t checked = 0;
    for (const OracleRelocation& r : facts_.relocations) {
      if (!ElfFacts::from_packed_or_relr(r)) continue;
      SCOPED_TRACE(fmt::format("0x{:x} {} {}", r.offset, r.type, r.symbol));
      const uint64_t in_view = read_word(view, r.offset, facts_.address_size);
      const auto expected = facts_.relocated_value(r);
      if (!expected) {
        EXPECT_EQ(in_view, facts_.file_word(r.offset));
        EXPECT_NE(run.log.find(fmt::format("ZUVO couldn't apply relocation: 0x{:010x} - {}", r.offset, r.type)),
                  std::string::npos);
        continue;
      }
      if (facts_.left_as_processed(r)) {
        EXPECT_EQ(in_view, facts_.file_word(r.offset));
        continue;
      }
      EXPECT_EQ(in_view, *expected);
      const TargetKind kind = facts_.target_kind(*expected);
      EXPECT_EQ(variable_type(view, r.offset), ElfFacts::slot_type(kind));
      if (kind == TargetKind::Code) {
        EXPECT_TRUE(view.GetAnalysisFunction(platform, *expected)) << fmt::format("no function at 0x{:x}", *expected);
      }
      if (kind == TargetKind::CString) {
        EXPECT_EQ(variable_type(view, *expected), fmt::format("char[{}]", facts_.c_string_length(*expected) + 1));
      }
      ++checked;
    }
    EXPECT_GE(checked, 15u);
  }

  // The value and type of every slot of the packed and RELR tables.
  std::map<uint64_t, SlotState> slots(BinaryView& view) const {
    std::map<uint64_t, SlotState> out;
    for (const OracleRelocation& r : facts_.relocations) {
      if (ElfFacts::from_packed_or_relr(r))
        out[r.offset] = {read_word(view, r.offset, facts_.address_size), variable_type(view, r.offset)};
    }
    return out;
  }

  // Everything the view holds that an analysis run could change: slots, data variables, functions.
  struct ViewState {
    std::map<uint64_t, SlotState> slots;
    std::map<uint64_t, std::string> variables;
    std::vector<uint64_t> functions;
  };
  ViewState state_of(const std::string& database) const {
    ViewState state;
    Ref<BinaryView> view = open_database(database);
    EXPECT_TRUE(view) << database;
    if (!view) return state;
    ViewCloser closer(view);
    state.slots = slots(*view);
    for (const auto& [address, variable] : view->GetDataVariables())
      state.variables[address] = variable.type.GetValue() ? variable.type.GetValue()->GetString() : "";
    for (const auto& function : view->GetAnalysisFunctionList()) state.functions.push_back(function->GetStart());
    return state;
  }
  static void expect_same(const ViewState& before, const ViewState& after) {
    EXPECT_EQ(after.slots, before.slots);
    EXPECT_EQ(after.variables, before.variables);
    EXPECT_EQ(after.functions, before.functions);
  }

  // The database of one command run on the fixture; fails the test when the run fails.
  std::string enhanced(const std::string& name, int runs = 1) {
    const std::string database = session_.file(name);
    const RunResult run = session_.enhance(GetParam().file(), database, runs);
    EXPECT_TRUE(ran_without_jni_library(run)) << run.log;
    Ref<BinaryView> view = open_database(database);
    EXPECT_TRUE(view) << run.log;
    if (view) {
      ViewCloser closer(view);
      expect_relocated(*view, run);
    }
    return database;
  }

  UserSession session_;
  ElfFacts facts_;
};

TEST_P(RelocatedSlots, CommandWritesWhatTheLoaderWouldAndTypesEachSlot) {
  enhanced("out.bndb");
  if (!facts_.sections.count(".rel.dyn")) return;
  // The 32-bit objects are what they are meant to be: their symbol relocations keep addends in
  // the slots, which the slot's value includes.
  size_t with_addend = 0;
  for (const OracleRelocation& r : facts_.relocations)
    with_addend += r.section == ".rel.dyn" && !r.symbol.empty() && facts_.file_word(r.offset) != 0;
  EXPECT_GE(with_addend, 3u);
}

// Two runs of the command on one view give what one run gives.
TEST_P(RelocatedSlots, SecondRunOnTheSameViewChangesNothing) {
  const ViewState once = state_of(enhanced("once.bndb"));
  const ViewState twice = state_of(enhanced("twice.bndb", 2));
  expect_same(once, twice);
}

TEST_P(RelocatedSlots, RunOnTheSavedDatabaseChangesNothing) {
  const std::string first = enhanced("out.bndb");
  const std::string again = session_.file("again.bndb");
  const RunResult run = session_.enhance(first, again);
  ASSERT_TRUE(ran_without_jni_library(run)) << run.log;
  expect_same(state_of(first), state_of(again));
}

// bndb-create, then bndb-analysis-update on the database and again on the updated one.
TEST_P(RelocatedSlots, UpdatingAnUpdatedDatabaseChangesNothing) {
  const std::string created = session_.file("lib.bndb");
  const RunResult create = session_.tool("bndb-create", {GetParam().file(), created});
  ASSERT_EQ(create.exit_code, 0) << create.log;
  const RunResult update = session_.tool("bndb-analysis-update", {created});
  ASSERT_EQ(update.exit_code, 0) << update.log;
  const std::string updated = session_.file("updated_lib.bndb");
  {
    Ref<BinaryView> view = open_database(updated);
    ASSERT_TRUE(view) << update.log;
    ViewCloser closer(view);
    expect_relocated(*view, update);
  }
  const RunResult again = session_.tool("bndb-analysis-update", {updated});
  ASSERT_EQ(again.exit_code, 0) << again.log;
  expect_same(state_of(updated), state_of(session_.file("updated_updated_lib.bndb")));
}

INSTANTIATE_TEST_SUITE_P(AndroidObjects, RelocatedSlots, testing::ValuesIn(android_objects("absolute")),
                         android_object_name);

}  // namespace
}  // namespace analysis_elf_test
