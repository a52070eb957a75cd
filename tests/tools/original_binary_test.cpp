// The analysis reads a database's original binary again from its recorded path. When the file
// there is no longer the binary the database was made from, bndb-analysis-update and
// bndb-analysis-dump refuse, naming the binary, and write nothing.
#include <gtest/gtest.h>

#include <functional>

#include "tool_runner.h"

namespace {

using tools_test::fixture;
namespace fs = std::filesystem;

struct ChangedBinary {
  std::string name;
  std::function<void(const fs::path& binary)> change;
  std::string message;  // "{binary}" and "{database}" stand for the two paths
};

void PrintTo(const ChangedBinary& c, std::ostream* os) { *os << c.name; }

std::string with_paths(std::string text, const fs::path& binary, const fs::path& database) {
  for (const auto& [key, value] : {std::pair{"{binary}", binary.string()}, std::pair{"{database}", database.string()}})
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, std::string(key).size(), value);
  return text;
}

const std::string kNotTheBinary = "Refusing to analyse {binary}: it is not the binary {database} was made from";

class OriginalBinary : public tools_test::ToolTest, public testing::WithParamInterface<ChangedBinary> {
protected:
  void SetUp() override {
    binary_ = work_ / "app.dll";
    fs::copy_file(fixture("windows-arm64.dll"), binary_);
    database_ = create_database(binary_.string(), "app.bndb");
  }
  fs::path binary_, database_;
};

TEST_P(OriginalBinary, UpdateAndDumpRefuseAndWriteNothing) {
  const ChangedBinary& c = GetParam();
  c.change(binary_);
  const auto files = tools_test::folder_snapshot(work_.path());
  const std::string message = with_paths(c.message, binary_, database_) + "\n";

  const auto update = run("bndb-analysis-update", {database_.string()});
  EXPECT_EQ(update.exit_code, 1);
  EXPECT_NE(update.err.find(message), std::string::npos) << update.err;

  const auto dump = run("bndb-analysis-dump",
                        {database_.string(), (work_ / "before.txt").string(), (work_ / "after.txt").string()});
  EXPECT_EQ(dump.exit_code, 1);
  EXPECT_NE(dump.err.find(message), std::string::npos) << dump.err;

  EXPECT_EQ(tools_test::folder_snapshot(work_.path()), files);
}

std::string changed_binary_name(const testing::TestParamInfo<ChangedBinary>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Tools, OriginalBinary,
    testing::Values(
        ChangedBinary{"ReplacedByAnotherFormat",
                      [](const fs::path& binary) {
                        fs::copy_file(fixture("android-jni-aarch64.so"), binary, fs::copy_options::overwrite_existing);
                      },
                      kNotTheBinary},
        // Same size, one byte different: a rebuild of the same sources.
        ChangedBinary{"OneByteChanged",
                      [](const fs::path& binary) {
                        std::string bytes = zbtest::read_file(binary);
                        bytes[bytes.size() / 2] ^= 0x01;
                        zbtest::write_file(binary, bytes);
                      },
                      kNotTheBinary},
        ChangedBinary{"ReplacedByAFolder",
                      [](const fs::path& binary) {
                        fs::remove(binary);
                        fs::create_directory(binary);
                      },
                      kNotTheBinary},
        ChangedBinary{"Removed", [](const fs::path& binary) { fs::remove(binary); },
                      "Can't read {binary}, the binary {database} was made from: No such file or directory"}),
    changed_binary_name);

// The check is on the bytes, not on the file: a copy of the same bytes written anew is the binary.
TEST_F(OriginalBinary, TheSameBytesWrittenAgainAreTheBinary) {
  const std::string bytes = zbtest::read_file(binary_);
  fs::remove(binary_);
  zbtest::write_file(binary_, bytes);
  const auto update = run("bndb-analysis-update", {database_.string()});
  EXPECT_EQ(update.exit_code, 0) << update.err;
  EXPECT_TRUE(fs::exists(work_ / "updated_app.bndb"));
}

}  // namespace
