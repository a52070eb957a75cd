// bndb-analysis-dump: the linear disassembly before and after the analysis, as two text files.
#include <gtest/gtest.h>

#include <set>

#include "tool_runner.h"
#include "view_facts.h"

namespace {

using tools_test::fixture;
using tools_test::OpenDatabase;
namespace fs = std::filesystem;

// The view's linear disassembly read through the host API: each line's token texts, one line
// feed after each line.
std::string linear_text(BinaryNinja::BinaryView* view) {
  using namespace BinaryNinja;
  Ref<LinearViewObject> root =
      LinearViewObject::CreateDisassembly(view, DisassemblySettings::GetDefaultLinearSettings());
  Ref<LinearViewCursor> cursor = new LinearViewCursor(root);
  std::string text;
  for (cursor->SeekToBegin(); cursor->IsValid(); cursor->Next())
    for (const auto& line : cursor->GetLines()) {
      for (const auto& token : line.contents.tokens) text += token.text;
      text += '\n';
    }
  return text;
}

class Dump : public tools_test::ToolTest {
protected:
  zbtest::ProcessResult dump(const fs::path& database) {
    return run("bndb-analysis-dump", {database.string(), before_.string(), after_.string()});
  }
  fs::path before_ = work_ / "before.txt", after_ = work_ / "after.txt";
};

TEST_F(Dump, TheFirstDumpIsTheDatabaseAsSavedAndTheSecondShowsTheAnalysis) {
  const fs::path database = create_database(fixture("windows-arm64.dll"), "app.bndb");
  const std::string saved = zbtest::read_file(database);
  const auto result = dump(database);
  ASSERT_EQ(result.exit_code, 0) << result.err;

  const std::string before = zbtest::read_file(before_), after = zbtest::read_file(after_);
  {
    OpenDatabase view(database.string());
    ASSERT_TRUE(view);
    EXPECT_EQ(before, linear_text(view.operator->()));
  }
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.back(), '\n');
  EXPECT_EQ(after.back(), '\n');
  EXPECT_NE(before, after);  // the exception table is typed by the analysis
  // The database itself is not saved.
  EXPECT_EQ(zbtest::read_file(database), saved);
  EXPECT_FALSE(fs::exists(work_ / "updated_app.bndb"));
}

TEST_F(Dump, AFileWithoutPassesDumpsTheSameTextTwice) {
  const fs::path database = create_database(std::string(ZB_FIXTURE_DIR) + "/macho/main_x86_64", "main.bndb");
  const auto result = dump(database);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(zbtest::read_file(before_).empty());
  EXPECT_EQ(zbtest::read_file(before_), zbtest::read_file(after_));
}

// Both dumps are written together or not at all: a failure never leaves a new dump beside an old
// one, nor a part of a dump under its final name, nor a temporary file.
class DumpFailure : public Dump {
protected:
  void SetUp() override {
    database_ = create_database(fixture("windows-arm64.dll"), "app.bndb");
    zbtest::write_file(before_, "old before\n");
    zbtest::write_file(after_, "old after\n");
    files_ = tools_test::folder_snapshot(work_.path());
  }
  void expect_nothing_replaced(const zbtest::ProcessResult& result, const fs::path& failed_path) {
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("Can't write: " + failed_path.string() + " ("), std::string::npos) << result.err;
    EXPECT_EQ(tools_test::folder_snapshot(work_.path()), files_);
  }
  fs::path database_;
  std::map<std::string, std::string> files_;
};

TEST_F(DumpFailure, ADumpPathThatCannotBeWrittenReplacesNeither) {
  const fs::path missing_folder = work_ / "no-such-folder" / "dump.txt";
  const fs::path folder = work_ / "a-folder";
  fs::create_directory(folder);
  files_ = tools_test::folder_snapshot(work_.path());
  for (const fs::path& unwritable : {missing_folder, folder}) {
    for (const bool first : {true, false}) {
      const fs::path original = first ? unwritable : before_, updated = first ? after_ : unwritable;
      const auto result = run("bndb-analysis-dump", {database_.string(), original.string(), updated.string()});
      SCOPED_TRACE(unwritable.string() + (first ? " as the first dump" : " as the second dump"));
      expect_nothing_replaced(result, unwritable);
    }
  }
}

TEST_F(DumpFailure, AFullDiskReplacesNeither) {
  // The sizes of the two dumps, from a run with room for them.
  const fs::path sized_before = work_ / "sized" / "before.txt", sized_after = work_ / "sized" / "after.txt";
  fs::create_directory(sized_before.parent_path());
  ASSERT_EQ(run("bndb-analysis-dump", {database_.string(), sized_before.string(), sized_after.string()}).exit_code, 0);
  const uint64_t before_size = fs::file_size(sized_before), after_size = fs::file_size(sized_after);
  ASSERT_LT(before_size, after_size) << "the analysis adds lines to this library's dump";
  files_ = tools_test::folder_snapshot(work_.path());

  // Room for the first dump but not for the second; then room for neither. The limit holds for the
  // captured standard error too, which stays far below it.
  ASSERT_GT(before_size / 2, 4096u);
  const auto second_too_large = run_with_file_size_limit(
      "bndb-analysis-dump", {database_.string(), before_.string(), after_.string()}, (before_size + after_size) / 2);
  expect_nothing_replaced(second_too_large, after_);
  const auto both_too_large = run_with_file_size_limit(
      "bndb-analysis-dump", {database_.string(), before_.string(), after_.string()}, before_size / 2);
  expect_nothing_replaced(both_too_large, before_);
}

TEST_F(Dump, AFileNameOfTheLongestLengthIsWritten) {
  const fs::path database = create_database(std::string(ZB_FIXTURE_DIR) + "/macho/main_x86_64", "main.bndb");
  const fs::path longest = work_ / std::string(255, 'd');  // NAME_MAX: a temporary name must not grow it
  const auto result = run("bndb-analysis-dump", {database.string(), longest.string(), after_.string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(zbtest::read_file(longest).empty());
  EXPECT_EQ(zbtest::read_file(longest), zbtest::read_file(after_));  // no passes for Mach-O
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(work_.path())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"main.bndb", longest.filename().string(), "after.txt"}));
}

}  // namespace
