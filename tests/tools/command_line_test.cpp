// Every program's command-line failures: usage errors before the core starts, inputs that are
// missing or that the core cannot load, and no analyzer for a database's original file.
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace {

using tools_test::fixture;
using tools_test::tool_path;
namespace fs = std::filesystem;

struct UsageCase {
  std::string tool;
  std::vector<std::string> args;
  std::vector<std::string> lines;  // "{0}" stands for the program name as invoked
};

std::string with_program(std::string line, const std::string& program) {
  const size_t at = line.find("{0}");
  return at == std::string::npos ? line : line.replace(at, 3, program);
}

const std::string kJniExample =
    "-- Example: {0} $ANDROID_HOME/ndk/29.0.13846066/toolchains/llvm/prebuilt/linux-x86_64/sysroot/usr/include/"
    "jni.h $HOME/android-jni.bntl";

std::string usage_case_name(const testing::TestParamInfo<UsageCase>& param) {
  std::string name = param.param.tool + "_" + std::to_string(param.param.args.size()) + "_args";
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

class UsageError : public tools_test::ToolTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageError, PrintsTheUsageAndExitsWithoutStartingTheCore) {
  const UsageCase& c = GetParam();
  add_refused_plugin();
  const auto result = run(c.tool, c.args);
  EXPECT_EQ(result.exit_code, 1);
  std::string expected;
  for (const std::string& line : c.lines) expected += with_program(line, tool_path(c.tool)) + "\n";
  EXPECT_EQ(result.err, expected);
  EXPECT_FALSE(core_started(result)) << result.err;
  EXPECT_TRUE(fs::is_empty(work_.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, UsageError,
    testing::Values(
        UsageCase{"bndb-create", {}, {"Usage: {0} <target> <output>"}},
        UsageCase{"bndb-create", {"a.so"}, {"Usage: {0} <target> <output>"}},
        UsageCase{"bndb-analysis-update", {}, {"Usage: {0} <path>.bndb"}},
        UsageCase{"bndb-analysis-dump", {}, {"Usage: {0} <path>.bndb <original> <updated>"}},
        UsageCase{"bndb-analysis-dump", {"a.bndb", "before.txt"}, {"Usage: {0} <path>.bndb <original> <updated>"}},
        UsageCase{"jni-typelib-builder", {}, {"Usage: {0} <path>/jni.h <output>", kJniExample}},
        UsageCase{"jni-typelib-builder", {"jni.h"}, {"Usage: {0} <path>/jni.h <output>", kJniExample}},
        // Three arguments are a usage error too, even when the header exists.
        UsageCase{"jni-typelib-builder",
                  {std::string(ZB_JNI_HEADER_DIR) + "/jni.h", "out.bntl", "extra"},
                  {"Usage: {0} <path>/jni.h <output>", kJniExample}}),
    usage_case_name);

class InputFailure : public tools_test::ToolTest {};

TEST_F(InputFailure, ACreateInputTheCoreCannotLoadWritesNothing) {
  for (const fs::path& input : {work_ / "absent.so", fs::path(work_.path())}) {
    const fs::path output = work_ / "out.bndb";
    const auto result = run("bndb-create", {input.string(), output.string()});
    EXPECT_EQ(result.exit_code, 1) << input;
    EXPECT_NE(result.err.find("Can't load: " + input.string() + "\n"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(InputFailure, AnUpdateOfAMissingOrDamagedDatabaseWritesNothing) {
  const fs::path damaged = work_ / "damaged.bndb";
  zbtest::write_file(damaged, "this is no database at all");
  for (const fs::path& input : {work_ / "absent.bndb", damaged}) {
    const auto result = run("bndb-analysis-update", {input.string()});
    EXPECT_EQ(result.exit_code, 1) << input;
    EXPECT_NE(result.err.find("Can't load: " + input.string() + "\n"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(work_ / ("updated_" + input.filename().string())));
  }
}

TEST_F(InputFailure, ADumpOfAMissingDatabaseLeavesBothDumpPathsAlone) {
  const fs::path before = work_ / "before.txt", after = work_ / "after.txt";
  zbtest::write_file(before, "kept\n");
  const fs::path input = work_ / "absent.bndb";
  const auto result = run("bndb-analysis-dump", {input.string(), before.string(), after.string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("Can't load: " + input.string() + "\n"), std::string::npos) << result.err;
  EXPECT_EQ(zbtest::read_file(before), "kept\n");
  EXPECT_FALSE(fs::exists(after));
}

TEST_F(InputFailure, AMissingHeaderOrADirectoryIsAMissingFile) {
  add_refused_plugin();
  for (const fs::path& header : {work_ / "absent.h", fs::path(work_.path())}) {
    const fs::path output = work_ / "jni.bntl";
    const auto result = run("jni-typelib-builder", {header.string(), output.string()});
    EXPECT_EQ(result.exit_code, 1) << header;
    EXPECT_EQ(result.err, "Missing file: " + header.string() + "\n");
    EXPECT_FALSE(core_started(result));
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(InputFailure, ADatabaseOfNoKnownFormatHasNoAnalyzer) {
  const fs::path raw = work_ / "notes.bin";
  zbtest::write_file(raw, std::string(256, 'z'));
  const fs::path database = create_database(raw.string(), "notes.bndb");

  const auto update = run("bndb-analysis-update", {database.string()});
  EXPECT_EQ(update.exit_code, 1);
  EXPECT_NE(update.err.find("Unknown format for " + database.string() + "\n"), std::string::npos) << update.err;
  EXPECT_FALSE(fs::exists(work_ / "updated_notes.bndb"));

  // A failed dump replaces neither file: no new dump beside an old one.
  const fs::path before = work_ / "before.txt", after = work_ / "after.txt";
  zbtest::write_file(before, "old before\n");
  zbtest::write_file(after, "old after\n");
  const auto dump = run("bndb-analysis-dump", {database.string(), before.string(), after.string()});
  EXPECT_EQ(dump.exit_code, 1);
  EXPECT_NE(dump.err.find("Unknown format for " + database.string() + "\n"), std::string::npos) << dump.err;
  EXPECT_EQ(zbtest::read_file(before), "old before\n");
  EXPECT_EQ(zbtest::read_file(after), "old after\n");
}

TEST_F(InputFailure, AHeaderThatDoesNotParseWritesNoLibrary) {
  const fs::path output = work_ / "jni.bntl";
  const auto result =
      run("jni-typelib-builder", {std::string(ZB_TOOLS_FIXTURE_SRC) + "/broken.h", output.string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("JNI Parsing with errors: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("undeclared_type_t"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(output));
}

// A failed write is a failure: each program says which path it could not write and exits with 1.
class OutputFailure : public tools_test::ToolTest {};

TEST_F(OutputFailure, ADatabaseThatCannotBeCreatedFailsTheRun) {
  const fs::path output = work_ / "no-such-folder" / "app.bndb";
  const auto result = run("bndb-create", {fixture("android-jni-aarch64.so"), output.string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("Can't write: " + output.string() + "\n"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(OutputFailure, ATypeLibraryThatCannotBeWrittenFailsTheRun) {
  const fs::path output = work_ / "no-such-folder" / "jni.bntl";
  const auto result = run("jni-typelib-builder", {std::string(ZB_JNI_HEADER_DIR) + "/jni.h", output.string()},
                          {{"BN_INCLUDE_DIR", std::string(ZB_JNI_HEADER_DIR) + "/linux"}});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("Can't write: " + output.string() + "\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Typelib written to"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(output));
}

}  // namespace
