// Programs given a device, a FIFO or a directory where they expect a file: each refuses it at
// once, with a message and exit code 1, instead of reading without end or waiting for a writer.
// Every run has a deadline and a memory limit, so a regression fails here rather than hanging the
// suite or exhausting the machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace {

using untrusted_test::ChildOptions;
using untrusted_test::ChildResult;
namespace fs = std::filesystem;

constexpr uint64_t kDataLimit = uint64_t{1} << 30;

std::string program(const std::string& name) {
  return name == "bnrun" ? std::string(ZB_BNRUN) : std::string(ZB_TOOLS_DIR) + "/" + name;
}

class SpecialFiles : public testing::Test {
protected:
  ChildResult run(const std::string& name, const std::vector<std::string>& args) {
    ChildOptions options;
    options.env = {{"BN_USER_DIRECTORY", user_.path().string()},
                   {"BN_INSTALL_DIRECTORY", install_.path().string()},
                   {"BN_UI_ENABLED", ""}};
    options.data_limit = kDataLimit;
    std::vector<std::string> argv{program(name)};
    argv.insert(argv.end(), args.begin(), args.end());
    return untrusted_test::run_program(argv, options);
  }

  // A FIFO nothing ever writes to.
  std::string fifo(const std::string& name) {
    const fs::path path = work_ / name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path.string();
  }

  fs::path database_of(const std::string& binary, const std::string& name) {
    const fs::path output = work_ / name;
    const ChildResult created = run("bndb-create", {binary, output.string()});
    EXPECT_EQ(created.exit_code, 0) << created.err;
    return output;
  }

  zbtest::TempDir user_, install_, work_;
};

TEST_F(SpecialFiles, ProgramsRefuseInputsThatAreNotRegularFiles) {
  fs::create_directories(work_ / "a-directory");
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"device", "/dev/zero"},
      {"FIFO", fifo("input")},
      {"FIFO named as a database", fifo("input.bndb")},
      {"directory", (work_ / "a-directory").string()},
  };
  for (const auto& [kind, input] : inputs) {
    const std::string output = (work_ / "out.bndb").string();
    struct Run {
      std::string name;
      std::vector<std::string> args;
      std::string message;
    };
    const Run runs[] = {
        {"bndb-create", {input, output}, "Can't load: " + input},
        {"bndb-analysis-update", {input}, "Can't load: " + input},
        {"bnrun", {"--no-analysis", input}, "Cannot open " + input},
        {"bnrun", {"--analysis", input}, "Cannot open " + input},
    };
    for (const Run& r : runs) {
      SCOPED_TRACE(kind + ", " + r.name);
      const ChildResult result = run(r.name, r.args);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_code, 1) << result.err;
      EXPECT_NE(result.err.find("'" + input + "': not a regular file"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
      EXPECT_FALSE(fs::exists(output));
    }
  }
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(work_.path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"a-directory", "input", "input.bndb"})) << "a program wrote a file";
}

// SQLite opens a database's journal files by name: a FIFO in their place is refused as well.
TEST_F(SpecialFiles, AFifoBesideADatabaseAsItsJournalIsRefused) {
  const fs::path database = database_of(ZB_ANDROID_LIBRARY, "lib.bndb");
  for (const char* suffix : {"-journal", "-wal"}) {
    SCOPED_TRACE(suffix);
    const std::string journal = fifo(database.filename().string() + suffix);
    const ChildResult result = run("bndb-analysis-update", {database.string()});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Can't load: " + database.string()), std::string::npos) << result.err;
    fs::remove(journal);
  }
  // The database itself is unharmed.
  const ChildResult result = run("bndb-analysis-update", {database.string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

// The analysis parses the file a database was made from, by its path: a FIFO or a device there
// now is not read.
TEST_F(SpecialFiles, TheAnalysisDoesNotReadAnOriginalFileReplacedByASpecialOne) {
  const fs::path original = work_ / "lib.so";
  fs::copy_file(ZB_ANDROID_LIBRARY, original);
  const fs::path database = database_of(original.string(), "lib.bndb");
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device ? "device" : "FIFO");
    fs::remove(original);
    if (device)
      fs::create_symlink("/dev/zero", original);
    else
      fifo(original.filename().string());
    const ChildResult result = run("bndb-analysis-update", {database.string()});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 1) << result.err;
  }
}

}  // namespace
