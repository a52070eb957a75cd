// The plug-in as a user runs it: bnrun loads it from a temporary user directory, lists and runs
// "ZUVO\Enhance Analysis"; its log reaches bnrun's standard error.
#include <gtest/gtest.h>

#include "enhance_run.h"
#include "files.h"

using analysis_test::EnhanceRunner;

namespace {

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class PluginRun : public testing::Test {
protected:
  std::string text_file() { return zbtest::write_bytes(runner_.work(), "notes.txt", {'h', 'i', '\n'}); }
  EnhanceRunner runner_;
};

TEST_F(PluginRun, OneCommandOfferedForEveryView) {
  for (const std::string& file : {zbtest::fixture_path("pe", "library_x86_64.dll"), text_file()}) {
    zbtest::ProcessResult r = runner_.bnrun({"--list"}, file);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ZUVO\\Enhance Analysis\tEnhance the analysis of the current binary with ZUVO\n") << file;
    // bnrun reports the host UI: the plug-in's logger writes into the host log, once.
    EXPECT_EQ(count_of(r.err, "[info] zuvo-analysis-plugin: ZUVO analysis plugin registered\n"), 1u) << r.err;
  }
}

// With the host UI the message reaches the host log at info; headless the logger writes the bare
// message to standard error.
TEST_F(PluginRun, RegisteredMessageReachesTheHostLogAtInfoWithTheUi) {
  zbtest::ProcessResult r = runner_.bnrun({"--ui", "--list"}, text_file());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "[info] zuvo-analysis-plugin: ZUVO analysis plugin registered"), 1u) << r.err;
  zbtest::ProcessResult headless = runner_.bnrun({"--headless", "--list"}, text_file());
  EXPECT_EQ(headless.exit_code, 0) << headless.err;
  EXPECT_EQ(headless.err, "ZUVO analysis plugin registered\n");
}

// The error fails bnrun's run, but the command ran to its end and the view is saved.
TEST_F(PluginRun, UnknownFormatIsLoggedAndChangesNothing) {
  const std::string file = text_file();
  std::string db;
  zbtest::ProcessResult r = runner_.enhance(file, db);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("[error] zuvo-analysis-plugin: Unknown format for " + file + "\n"), std::string::npos) << r.err;
  analysis_test::OpenView view = analysis_test::open_database(db);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->GetDataVariables().empty());
  EXPECT_TRUE(view->GetTypes().empty());
}

TEST_F(PluginRun, SharedCacheIsLeftAloneSilently) {
  std::vector<uint8_t> header(0x200, 0);
  const char magic[] = "dyld_v1  x86_64";
  std::copy(magic, magic + sizeof(magic), header.begin());
  const std::string file = zbtest::write_bytes(runner_.work(), "cache", header);
  std::string db;
  zbtest::ProcessResult r = runner_.enhance(file, db);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(analysis_test::system_messages(r.err), analysis_test::ONLY_REGISTERED) << r.err;
  analysis_test::OpenView view = analysis_test::open_database(db);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->GetDataVariables().empty());
  EXPECT_TRUE(view->GetTypes().empty());
}

TEST_F(PluginRun, MachOAndCoffFilesAreParsedAndLeftUnchanged) {
  for (const std::string& file : {zbtest::fixture_path("macho", "main_fat"), zbtest::fixture_path("macho", "main_x86_64"),
                                  zbtest::fixture_path("coff", "library_aarch64.obj")}) {
    std::string before_db, after_db;
    zbtest::ProcessResult plain = runner_.bnrun({"--save-db", (runner_.work() / "plain.bndb").string()}, file);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    zbtest::ProcessResult r = runner_.enhance(file, after_db);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(analysis_test::system_messages(r.err), analysis_test::ONLY_REGISTERED) << file << "\n" << r.err;
    analysis_test::OpenView before = analysis_test::open_database((runner_.work() / "plain.bndb").string());
    analysis_test::OpenView after = analysis_test::open_database(after_db);
    ASSERT_TRUE(before && after) << file;
    EXPECT_EQ(after->GetTypes().size(), before->GetTypes().size()) << file;
    EXPECT_EQ(after->GetDataVariables().size(), before->GetDataVariables().size()) << file;
    EXPECT_EQ(after->GetSymbols().size(), before->GetSymbols().size()) << file;
    EXPECT_EQ(after->GetAnalysisFunctionList().size(), before->GetAnalysisFunctionList().size()) << file;
  }
}

}  // namespace
