// The main command, scripts/analyze.sh, run on the programs of this build (BUILD_DIR): a path that
// cannot be analysed is named with its reason while the other files still run, the run fails when
// any file failed, and each run writes only into a folder of its own, so the user's files in the
// output folder stay as they were. Also the build's progress filter the script shows.
#include <gtest/gtest.h>

#include <regex>

#include "commands.h"
#include "tool_runner.h"

namespace {

using tools_test::fixture;
namespace fs = std::filesystem;

const std::string kScripts = std::string(ZB_SOURCE_DIR) + "/scripts";

class AnalyzeScript : public tools_test::ToolTest {
protected:
  zbtest::ProcessResult analyze(const std::vector<std::string>& files, const fs::path& out) {
    std::vector<std::string> argv{"/bin/bash", kScripts + "/analyze.sh"};
    argv.insert(argv.end(), files.begin(), files.end());
    return zbtest::run_process(argv, {{"OUT_DIR", out.string()},
                                      {"BUILD_DIR", ZB_BINARY_DIR},
                                      {"BN_INSTALL_DIRECTORY", install_.path().string()},
                                      {"BN_UI_ENABLED", ""}});
  }

  // The folder the run announced as its own.
  static fs::path run_folder(const std::string& output) {
    static const std::regex announced(R"(Outputs of this run: (\S+)\n)");
    std::smatch match;
    return std::regex_search(output, match, announced) ? fs::path(match[1].str()) : fs::path();
  }

  // The summary's line for the file called `name` in the run ("1-app.dll").
  static std::string result_of(const std::string& output, const std::string& name) {
    for (const std::string& line : tools_test::lines_of(output.substr(output.find("\nSummary"))))
      if (line.starts_with("    " + name + " ")) return line;
    return "";
  }

  // Each count of a result line is followed by its noun in the singular for 1, else the plural.
  static void expect_counted(const std::string& result) {
    static const std::regex counts(R"((\d+) function(s?), (\d+) typed data variable(s?), (\d+) applied relocation(s?)$)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result, match, counts)) << result;
    for (int i = 1; i <= 5; i += 2) EXPECT_EQ(match[i].str() == "1", match[i + 1].str().empty()) << result;
  }

  // The user's files a run must leave alone: names of the kinds the script writes, and folders
  // named as its own were.
  fs::path users_output_folder() {
    const fs::path out = work_ / "out";
    for (const char* name : {"mine.bndb", "updated_mine.bndb", "notes.diff", "a.before.txt", "a.after.txt",
                             "x.dwarf", "logs/keep.txt", "samples/keep.txt", "user/own.txt", "latest"})
      zbtest::write_file(out / name, std::string("the user's ") + name + "\n");
    return out;
  }

  // Everything of `before` is still there, unchanged.
  static void expect_kept(const std::map<std::string, std::string>& before, const fs::path& dir) {
    const auto now = tools_test::folder_snapshot(dir);
    for (const auto& [name, content] : before) {
      const auto it = now.find(name);
      ASSERT_NE(it, now.end()) << name << " was removed";
      EXPECT_EQ(it->second, content) << name << " was changed";
    }
  }
};

TEST_F(AnalyzeScript, BadPathsAreNamedTheOtherFilesRunAndTheUsersFilesStay) {
  const fs::path dll = work_ / "app.dll", so = work_ / "lib.so", missing = work_ / "missing.so",
                 folder = work_ / "folder.so", raw = work_ / "notes.bin";
  fs::copy_file(fixture("windows-arm64.dll"), dll);
  fs::copy_file(fixture("android-jni-aarch64.so"), so);
  fs::create_directory(folder);
  zbtest::write_file(raw, std::string(256, 'z'));
  const fs::path out = users_output_folder();
  const auto users_files = tools_test::folder_snapshot(out);

  const auto first = analyze({dll.string(), missing.string(), folder.string(), so.string(), raw.string()}, out);
  EXPECT_EQ(first.exit_code, 1) << first.out << first.err;
  EXPECT_NE(first.out.find("not analysed: " + missing.string() + ": no such file\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("not analysed: " + folder.string() + ": is a folder, not a file\n"), std::string::npos)
      << first.out;
  expect_counted(result_of(first.out, "1-app.dll"));
  expect_counted(result_of(first.out, "4-lib.so"));
  EXPECT_NE(result_of(first.out, "2-missing.so").find("not analysed: " + missing.string() + ": no such file"),
            std::string::npos);
  EXPECT_NE(result_of(first.out, "5-notes.bin").find("not analysed: bndb-analysis-update failed"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("  FAILED: 3 of 5 files failed, see above\n"), std::string::npos) << first.out;

  const fs::path run = run_folder(first.out);
  ASSERT_FALSE(run.empty()) << first.out;
  EXPECT_EQ(run.parent_path(), out);
  for (const std::string name : {"1-app.dll", "4-lib.so"})
    for (const std::string& file : {name + ".bndb", "updated_" + name + ".bndb", name + ".before.txt",
                                   name + ".after.txt", name + ".diff"})
      EXPECT_TRUE(fs::is_regular_file(run / file)) << file;
  EXPECT_TRUE(fs::is_regular_file(run / "updated_1-app.dll.dwarf"));
  expect_kept(users_files, out);

  // A second run into the same folder: the user's files and the first run's outputs stay.
  const auto first_run = tools_test::folder_snapshot(run);
  const auto second = analyze({dll.string()}, out);
  EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("  all 1 file analysed\n"), std::string::npos) << second.out;
  EXPECT_NE(run_folder(second.out), run);
  expect_kept(users_files, out);
  expect_kept(first_run, run);
}

TEST_F(AnalyzeScript, LatestLinksToTheNewestRun) {
  const fs::path dll = work_ / "app.dll", out = work_ / "fresh";
  fs::copy_file(fixture("windows-arm64.dll"), dll);
  const auto result = analyze({dll.string()}, out);
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  ASSERT_TRUE(fs::is_symlink(out / "latest"));
  EXPECT_EQ(fs::canonical(out / "latest"), fs::canonical(run_folder(result.out)));
}

// The build's progress, when the output is not a terminal: a line with the step count at most
// every PROGRESS_SECONDS, the first and the last always; other build lines are not shown.
TEST(BuildProgress, PrintsStepCountsOfTheBuild) {
  zbtest::TempDir work;
  zbtest::write_file(work / "build.txt",
                     "[1/3] Building CXX object a.o\nwarning: something\n[2/3] Building CXX object b.o\n"
                     "[3/3] Linking CXX executable c\n");
  const auto progress = [&](const std::string& seconds) {
    return zbtest::run_process({"/bin/sh", "-c", zbtest::quoted(kScripts + "/build-progress.sh") + " < " +
                                                     zbtest::quoted((work / "build.txt").string())},
                               {{"PROGRESS_SECONDS", seconds}, {"PROGRESS_INDENT", "  "}});
  };
  const auto every = progress("0");
  EXPECT_EQ(every.exit_code, 0) << every.err;
  EXPECT_EQ(every.out, "  [1/3]\n  [2/3]\n  [3/3]\n");
  const auto rarely = progress("3600");
  EXPECT_EQ(rarely.exit_code, 0) << rarely.err;
  EXPECT_EQ(rarely.out, "  [1/3]\n  [3/3]\n");
}

}  // namespace
