// bndb-create then bndb-analysis-update, as a user runs them: the updated database lies beside
// the input under the name "updated_<name>" and holds what the analysis added.
#include <gtest/gtest.h>

#include <functional>

#include "readobj_oracle.h"
#include "tool_runner.h"
#include "view_facts.h"

namespace {

using tools_test::fixture;
using tools_test::OpenDatabase;
namespace fs = std::filesystem;

class DatabaseRoad : public tools_test::ToolTest {
protected:
  // Runs bndb-analysis-update on `database` and expects it to succeed.
  fs::path update(const fs::path& database) {
    const auto result = run("bndb-analysis-update", {database.string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const fs::path updated = database.parent_path() / ("updated_" + database.filename().string());
    EXPECT_TRUE(fs::exists(updated)) << result.err;
    return updated;
  }
};

TEST_F(DatabaseRoad, WindowsArm64LibraryGetsItsExceptionTable) {
  const std::string dll = fixture("windows-arm64.dll");
  const fs::path updated = update(create_database(dll, "windows-arm64.bndb"));

  OpenDatabase view(updated.string());
  ASSERT_TRUE(view);
  const auto starts = tools_test::runtime_function_starts(dll);
  ASSERT_FALSE(starts.empty()) << "oracle listed no runtime function";
  const auto functions = view.function_starts();
  for (uint64_t start : starts) EXPECT_TRUE(functions.count(start)) << std::hex << start;

  // The table itself is typed where the analysis found it.
  const uint64_t pdata = tools_test::pe_section_address(dll, ".pdata");
  EXPECT_TRUE(view.data_variables().count(pdata)) << std::hex << pdata;
}

TEST_F(DatabaseRoad, AndroidAarch64LibraryGetsItsPackedRelocationsApplied) {
  const std::string so = fixture("android-jni-aarch64.so");
  const fs::path original = create_database(so, "android-jni-aarch64.bndb");
  const fs::path updated = update(original);

  const auto relocations = tools_test::relative_relocations(so);
  ASSERT_FALSE(relocations.empty()) << "oracle listed no relative relocation";
  OpenDatabase before(original.string()), after(updated.string());
  ASSERT_TRUE(before && after);
  const uint64_t base = after->GetImageBase();
  for (const auto& [slot, addend] : relocations) {
    // The loader leaves the packed table alone; the analysis writes base + addend.
    EXPECT_EQ(before.read_word(base + slot, 8), 0u) << std::hex << slot;
    EXPECT_EQ(after.read_word(base + slot, 8), base + addend) << std::hex << slot;
  }
}

TEST_F(DatabaseRoad, TheJniLibraryBuiltFromJniHTypesTheLoadHook) {
  // The library goes where the JNI pass looks for it: "aarch64/android-jni.bntl" in the user folder.
  fs::create_directories(user_ / "aarch64");
  const std::string include = std::string(ZB_JNI_HEADER_DIR);
  const auto built = run("jni-typelib-builder", {include + "/jni.h", (user_ / "aarch64" / "android-jni.bntl").string()},
                         {{"BN_INCLUDE_DIR", include + "/linux"}});
  ASSERT_EQ(built.exit_code, 0) << built.err;

  const fs::path updated = update(create_database(fixture("android-jni-aarch64.so"), "jni.bndb"));
  OpenDatabase view(updated.string());
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->GetTypeLibrary("JNI"));
  const auto symbols = view->GetSymbolsByRawName("JNI_OnLoad");
  ASSERT_EQ(symbols.size(), 1u);
  auto hook = view->GetAnalysisFunction(view->GetDefaultPlatform(), symbols[0]->GetAddress());
  ASSERT_TRUE(hook);
  EXPECT_TRUE(hook->HasUserType());
  EXPECT_EQ(hook->GetType()->GetString(), "jint (JavaVM* vm, void* reserved)");
}

TEST_F(DatabaseRoad, WithoutTheJniLibraryTheUpdateSaysSoAndStillSaves) {
  const fs::path database = create_database(fixture("android-jni-aarch64.so"), "jni.bndb");
  const auto result = run("bndb-analysis-update", {database.string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Can't find typelib: aarch64/android-jni.bntl\n"), std::string::npos) << result.err;
  EXPECT_TRUE(fs::exists(work_ / "updated_jni.bndb"));
}

const std::string kMachO = std::string(ZB_FIXTURE_DIR) + "/macho/main_x86_64";

TEST_F(DatabaseRoad, TheOutputFollowsTheNameOfTheOpenedDatabase) {
  create_database(kMachO, "app.bndb");
  // Given as a bare name in the current directory: the output lands there too.
  const auto result = run("bndb-analysis-update", {"app.bndb", "ignored.bndb"}, {}, work_.path());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(fs::exists(work_ / "updated_app.bndb"));
  EXPECT_FALSE(fs::exists(work_ / "ignored.bndb"));
  EXPECT_FALSE(fs::exists(work_ / "updated_ignored.bndb"));
}

TEST_F(DatabaseRoad, AMachODatabaseIsSavedUnchanged) {
  const fs::path original = create_database(kMachO, "main.bndb");
  const fs::path updated = update(original);
  OpenDatabase before(original.string()), after(updated.string());
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before.function_starts(), after.function_starts());
  EXPECT_EQ(before.data_variables(), after.data_variables());
}

// A user's file under the name the update would write stays as it was: the run refuses before it
// loads anything. An earlier run's database under that name is replaced.
TEST_F(DatabaseRoad, AUsersFileUnderTheUpdatedNameIsNeverReplaced) {
  const fs::path original = create_database(kMachO, "app.bndb");
  const fs::path updated = work_ / "updated_app.bndb";
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"folder", [&] { fs::create_directories(updated / "inside"); }},
      {"text file", [&] { zbtest::write_file(updated, "my notes\n"); }},
      {"binary", [&] { fs::copy_file(kMachO, updated); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(updated);
    c.make();
    const auto files = tools_test::folder_snapshot(work_.path());
    const auto result = run("bndb-analysis-update", {original.string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Refusing to replace " + updated.string() + ": it is not a database\n");
    EXPECT_EQ(tools_test::folder_snapshot(work_.path()), files);
  }

  fs::remove_all(updated);
  update(original);
  const auto again = run("bndb-analysis-update", {original.string()});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  OpenDatabase view(updated.string());
  EXPECT_TRUE(view);
}

}  // namespace
