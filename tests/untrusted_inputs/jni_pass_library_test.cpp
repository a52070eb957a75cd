// The analysis's JNI pass loads the type library a user put in place, as bndb-analysis-update runs
// it: a large library padded with members the format does not have still loads within the memory
// its size allows, and one that cannot be read is reported and the analysis goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "child_process.h"
#include "library_files.h"
#include "test_support.h"

namespace {

using untrusted_test::ChildOptions;
using untrusted_test::ChildResult;
namespace fs = std::filesystem;

// 24 MB of junk: held whole as JSON values it would take about 1.2 GB.
constexpr size_t kJunkNumbers = 12'000'000;
constexpr uint64_t kDataLimit = uint64_t{768} << 20;

class JniPassLibrary : public testing::Test {
protected:
  JniPassLibrary() {
    fs::create_directories(user_ / "aarch64");
    database_ = work_ / "lib.bndb";
    const ChildResult created = run({"bndb-create", ZB_ANDROID_LIBRARY, database_.string()});
    EXPECT_EQ(created.exit_code, 0) << created.err;
  }

  ChildResult run(std::vector<std::string> argv) {
    argv[0] = std::string(ZB_TOOLS_DIR) + "/" + argv[0];
    ChildOptions options;
    options.env = {{"BN_USER_DIRECTORY", user_.path().string()},
                   {"BN_INSTALL_DIRECTORY", install_.path().string()},
                   {"BN_UI_ENABLED", ""}};
    options.data_limit = kDataLimit;
    return untrusted_test::run_program(argv, options);
  }

  // The library where the pass looks for it; its path.
  std::string place_library(const std::string& document) {
    const fs::path path = user_ / "aarch64" / "android-jni.bntl";
    zbtest::write_file(path, document);
    return path.string();
  }

  ChildResult update() { return run({"bndb-analysis-update", database_.string()}); }
  bool updated() const { return fs::exists(work_ / "updated_lib.bndb"); }

  zbtest::TempDir user_, install_, work_;
  fs::path database_;
};

TEST_F(JniPassLibrary, ALibraryPaddedWithUnknownMembersLoads) {
  const std::string library = untrusted_test::small_library_text();
  place_library(untrusted_test::with_member(library, "", "\"junk\":" + untrusted_test::number_array(kJunkNumbers)));
  const ChildResult result = update();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Adding typelib: JNI"), std::string::npos) << result.err;
  EXPECT_TRUE(updated());
}

TEST_F(JniPassLibrary, ALibraryThatCannotBeReadIsReportedAndTheAnalysisGoesOn) {
  const std::string library = untrusted_test::small_library_text();
  const std::string junk = "\"junk\":" + untrusted_test::number_array(kJunkNumbers);
  const std::string documents[] = {
      untrusted_test::with_member(library, "\"type\":", junk),
      library.substr(0, library.size() / 2),
      untrusted_test::number_array(kJunkNumbers),
  };
  // The last run finds a FIFO in the library's place.
  for (size_t i = 0; i <= std::size(documents); ++i) {
    const bool fifo = i == std::size(documents);
    SCOPED_TRACE(fifo ? std::string("FIFO") : documents[i].substr(0, 60));
    const std::string path = place_library(fifo ? std::string() : documents[i]);
    if (fifo) {
      fs::remove(path);
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    fs::remove(work_ / "updated_lib.bndb");
    const ChildResult result = update();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Can't load typelibrary: " + path), std::string::npos) << result.err;
    EXPECT_TRUE(updated());
  }
}

}  // namespace
