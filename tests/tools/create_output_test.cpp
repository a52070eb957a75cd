// bndb-create writes its database only where no user file is lost: never over its own input (the
// same file however it is named) and never over an existing file that is not a database of the
// host. A new output, or an existing database, is written as before.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "tool_runner.h"
#include "view_facts.h"

namespace {

using tools_test::fixture;
namespace fs = std::filesystem;

// A user's SQLite file of another program: SQLite, but not a database of the host.
void write_foreign_sqlite_file(const fs::path& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE meta(key TEXT, value TEXT); INSERT INTO meta VALUES('owner', 'me');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

class CreateOutput : public tools_test::ToolTest {
protected:
  void SetUp() override { fs::copy_file(fixture("windows-arm64.dll"), work_ / "app.dll"); }

  // bndb-create run from the work folder, with names relative to it.
  zbtest::ProcessResult create(const std::string& target, const std::string& output) {
    return run("bndb-create", {target, output}, {}, work_.path());
  }
};

struct RefusedCase {
  std::string name;
  std::function<void(const fs::path& work)> prepare;  // the user's files beside app.dll
  std::string target, output;
  std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedOutput : public CreateOutput, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedOutput, ExitsWithOneAndLeavesEveryFileAsItWas) {
  const RefusedCase& c = GetParam();
  c.prepare(work_.path());
  add_refused_plugin();
  const auto files = tools_test::folder_snapshot(work_.path());

  const auto result = create(c.target, c.output);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, c.message + "\n");
  // Refused before the core starts: no long load for an output that cannot be written anyway.
  EXPECT_FALSE(core_started(result)) << result.err;
  EXPECT_EQ(tools_test::folder_snapshot(work_.path()), files);
}

void nothing(const fs::path&) {}

// A database of app.dll made by bndb-create itself, as "app.bndb".
std::function<void(const fs::path&)> with_database(std::function<void(const fs::path&)> then = nothing) {
  return [then](const fs::path& work) {
    const auto made = zbtest::run_process({tools_test::tool_path("bndb-create"), (work / "app.dll").string(),
                                           (work / "app.bndb").string()},
                                          {{"BN_USER_DIRECTORY", (work / "no-user").string()}});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    then(work);
  };
}

std::string refused_case_name(const testing::TestParamInfo<RefusedCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Create, RefusedOutput,
    testing::Values(
        RefusedCase{"SamePathTwice", nothing, "app.dll", "app.dll",
                    "Refusing to write the database over its own input: app.dll"},
        RefusedCase{"SameFileByAnotherRelativePath", [](const fs::path& w) { fs::create_directory(w / "sub"); },
                    "./sub/../app.dll", "app.dll", "Refusing to write the database over its own input: app.dll"},
        RefusedCase{"SymbolicLinkToTheInput",
                    [](const fs::path& w) { fs::create_symlink("app.dll", w / "app.bndb"); }, "app.dll", "app.bndb",
                    "Refusing to write the database over its own input: app.bndb"},
        RefusedCase{"HardLinkToTheInput",
                    [](const fs::path& w) { fs::create_hard_link(w / "app.dll", w / "app.bndb"); }, "app.dll",
                    "app.bndb", "Refusing to write the database over its own input: app.bndb"},
        RefusedCase{"DatabaseOverItself", with_database(), "app.bndb", "app.bndb",
                    "Refusing to write the database over its own input: app.bndb"},
        RefusedCase{"ArgumentsSwapped", with_database(), "app.bndb", "app.dll",
                    "Refusing to replace app.dll: it is not a database"},
        RefusedCase{"AnotherBinary",
                    [](const fs::path& w) { fs::copy_file(fixture("android-jni-aarch64.so"), w / "lib.so"); },
                    "app.dll", "lib.so", "Refusing to replace lib.so: it is not a database"},
        RefusedCase{"UsersTextFile", [](const fs::path& w) { zbtest::write_file(w / "notes.bndb", "my notes\n"); },
                    "app.dll", "notes.bndb", "Refusing to replace notes.bndb: it is not a database"},
        RefusedCase{"SqliteFileOfAnotherProgram",
                    [](const fs::path& w) { write_foreign_sqlite_file(w / "other.bndb"); }, "app.dll", "other.bndb",
                    "Refusing to replace other.bndb: it is not a database"},
        RefusedCase{"Folder", [](const fs::path& w) { fs::create_directory(w / "out.bndb"); }, "app.dll",
                    "out.bndb", "Refusing to replace out.bndb: it is not a database"}),
    refused_case_name);

TEST_F(CreateOutput, ANewOutputIsWritten) {
  const auto result = create("app.dll", "app.bndb");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  tools_test::OpenDatabase view((work_ / "app.bndb").string());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetFile()->GetOriginalFilename(), (work_ / "app.dll").string());
}

TEST_F(CreateOutput, AnExistingDatabaseIsReplaced) {
  fs::copy_file(fixture("android-jni-aarch64.so"), work_ / "lib.so");
  ASSERT_EQ(create("lib.so", "app.bndb").exit_code, 0);

  const auto result = create("app.dll", "app.bndb");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  tools_test::OpenDatabase view((work_ / "app.bndb").string());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetFile()->GetOriginalFilename(), (work_ / "app.dll").string());
  EXPECT_EQ(view->GetTypeName(), "PE");
}

}  // namespace
