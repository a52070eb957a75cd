// bndb-analysis-dump: the linear disassembly before and after the analysis, as two text files.
#include <gtest/gtest.h>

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

TEST_F(Dump, ADumpThatCannotBeWrittenFailsTheRunButTheOtherIsWritten) {
  const fs::path database = create_database(std::string(ZB_FIXTURE_DIR) + "/macho/main_x86_64", "main.bndb");
  const fs::path unwritable = work_ / "no-such-folder" / "dump.txt";
  for (const bool first : {true, false}) {
    fs::remove(before_);
    fs::remove(after_);
    const fs::path original = first ? unwritable : before_, updated = first ? after_ : unwritable;
    const auto result = run("bndb-analysis-dump", {database.string(), original.string(), updated.string()});
    EXPECT_EQ(result.exit_code, 1) << "first: " << first;
    EXPECT_NE(result.err.find("Can't write: " + unwritable.string() + "\n"), std::string::npos) << result.err;
    EXPECT_FALSE(zbtest::read_file(first ? after_ : before_).empty());
    EXPECT_FALSE(fs::exists(unwritable));
  }
}

}  // namespace
