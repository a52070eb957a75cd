// The C parser reads a header and what it includes: an include that names a FIFO, the standard
// input or a device is refused with a message at once, instead of waiting for the parser's time
// limit or reading without end. jni-typelib-builder runs it as a user does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace {

using untrusted_test::ChildOptions;
using untrusted_test::ChildResult;
namespace fs = std::filesystem;

class HeaderIncludes : public testing::Test {
protected:
  HeaderIncludes() {
    fs::create_directories(headers_ / "include");
    EXPECT_EQ(::mkfifo((headers_ / "fifo.h").c_str(), 0600), 0);
    EXPECT_EQ(::mkfifo((headers_ / "include" / "searched_fifo.h").c_str(), 0600), 0);
    zbtest::write_file(headers_ / "include" / "plain.h", "typedef int plain_t;\n");
  }

  // jni-typelib-builder on a header made of `text`, with BN_INCLUDE_DIR at the include folder.
  ChildResult build(const std::string& text, int stdin_fd = -1) {
    const fs::path header = headers_ / "main.h";
    zbtest::write_file(header, text + "int f(int);\n");
    ChildOptions options;
    options.env = {{"BN_USER_DIRECTORY", user_.path().string()},
                   {"BN_INSTALL_DIRECTORY", user_.path().string()},
                   {"BN_UI_ENABLED", ""},
                   {"BN_INCLUDE_DIR", (headers_ / "include").string()}};
    options.stdin_fd = stdin_fd;
    options.data_limit = uint64_t{4} << 30;
    return untrusted_test::run_program({std::string(ZB_TOOLS_DIR) + "/jni-typelib-builder", header.string(),
                                        output().string()},
                                       options);
  }
  fs::path output() const { return user_ / "out.bntl"; }

  zbtest::TempDir headers_, user_;
};

TEST_F(HeaderIncludes, IncludesOfRegularFilesParse) {
  const ChildResult result = build("#include <plain.h>\n#include \"include/plain.h\"\n");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("[TYPE] plain_t: int32_t"), std::string::npos) << result.err;
  EXPECT_TRUE(fs::exists(output()));
}

TEST_F(HeaderIncludes, IncludesOfSpecialFilesAreRefused) {
  // Standard input is a pipe that stays open without data for as long as the run lasts.
  int keep_open[2];
  ASSERT_EQ(::pipe(keep_open), 0);
  struct Case {
    const char* include;
    const char* refused;
  };
  const Case cases[] = {
      {"#include \"fifo.h\"", "fifo.h'"},
      {"#include <searched_fifo.h>", "searched_fifo.h'"},
      {"#include \"/dev/stdin\"", "'/dev/stdin'"},
      {"#include \"/dev/zero\"", "'/dev/zero'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    const ChildResult result = build(std::string(c.include) + "\n", keep_open[0]);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("JNI Parsing with errors: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(std::string(c.refused) + " is not a regular file"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(output()));
  }
  ::close(keep_open[0]);
  ::close(keep_open[1]);
}

}  // namespace
