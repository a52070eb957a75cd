// Database paths: any path the system takes, however long, and any file name a folder takes, up
// to the longest, is saved (through a temporary beside it) and opened again, by the API and by
// bnrun; a path past the system's limit is refused naming the limit, with nothing written.
#include <gtest/gtest.h>
#include <limits.h>

#include <filesystem>
#include <string>

#include "binaryninjaapi.h"
#include "commands.h"
#include "database_helpers.h"
#include "test_support.h"

namespace {

using namespace BinaryNinja;
using tldb_test::LogCapture;
using tldb_test::OpenView;
using zbtest::quoted;
using zbtest::run_command;
namespace fs = std::filesystem;

class DatabasePathsTest : public ::testing::Test {
protected:
  void SetUp() override { code_ = dir_.write("code.bin", tldb_test::aarch64_returns(64)); }

  // A folder inside the test's folder whose absolute path is `length` bytes long, made of
  // components of at most 200 bytes.
  fs::path folder_of_length(size_t length) {
    fs::path folder = dir_.root();
    while (folder.native().size() < length) {
      const size_t left = length - folder.native().size() - 1;  // less the slash
      folder /= std::string(std::min<size_t>(left, 200), 'd');
    }
    fs::create_directories(folder);
    return folder;
  }

  tldb_test::TempDir dir_;
  std::string code_;
};

TEST_F(DatabasePathsTest, LongPathsAndNamesAreSavedAndOpened) {
  // 'é' is two bytes: a name of 255 bytes that a cut in the wrong place would break.
  std::string accented;
  while (accented.size() + 2 <= 250) accented += "é";
  accented += ".bndb";
  ASSERT_EQ(accented.size(), 255u);
  struct Case {
    size_t folder_length;  // 0: the test's folder
    std::string name;
  };
  const Case cases[] = {
      {0, std::string(244, 'n')},
      {0, std::string(250, 'n') + ".bndb"},
      {0, accented},
      {600, "app.bndb"},
      {1500, std::string(255, 'n')},
      {PATH_MAX - 1 - 17, "application.bndb"},  // the whole path at the system's limit
  };
  OpenView view(tldb_test::decorated_raw_view(code_));
  ASSERT_TRUE(view);
  for (const Case& c : cases) {
    const fs::path folder = c.folder_length ? folder_of_length(c.folder_length) : dir_.root();
    const std::string path = (folder / c.name).string();
    SCOPED_TRACE(std::to_string(path.size()) + " bytes, a name of " + std::to_string(c.name.size()));
    const auto before = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    LogCapture log;
    ASSERT_TRUE(view->CreateDatabase(path, new SaveSettings())) << log.all();
    // The database and no temporary.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), before + 1);
    {
      OpenView reopened(Load(path, false, "{}"));
      ASSERT_TRUE(reopened) << log.all();
      EXPECT_EQ(reopened->GetFile()->GetFilename(), path);
    }
    const std::string open =
        run_command(quoted(BNRUN_EXE) + " --no-analysis " + quoted(path) + " 2>&1; echo \"exit=$?\"");
    EXPECT_NE(open.find("exit=0"), std::string::npos) << open;
  }
}

TEST_F(DatabasePathsTest, PathPastTheSystemLimitIsRefusedNamingIt) {
  OpenView view(tldb_test::decorated_raw_view(code_));
  ASSERT_TRUE(view);
  const fs::path folder = folder_of_length(PATH_MAX - 100);
  const std::string path = (folder / std::string(120, 'n')).string();
  LogCapture log;
  EXPECT_FALSE(view->CreateDatabase(path, new SaveSettings()));
  EXPECT_NE(log.all().find("more than the system's limit of " + std::to_string(PATH_MAX - 1) + " bytes"),
            std::string::npos)
      << log.all();
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
