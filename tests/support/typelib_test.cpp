// Looking up type libraries in the host's user and install directories.
#include <unistd.h>

#include <gtest/gtest.h>

#include "binaryninja/find_typelib.hpp"
#include "binaryninja/logger.hpp"
#include "test_support.h"

namespace fs = std::filesystem;
using binaryninja::find_typelib;

namespace {

const std::string kLib = "aarch64/android-jni.bntl";

class FindTypelib : public testing::Test {
protected:
  void SetUp() override {
    // The lookup's logger writes into the host log only when made with the UI enabled.
    BNSetUIEnabled(true);
    setenv("BN_USER_DIRECTORY", user_.path().c_str(), 1);
    setenv("BN_INSTALL_DIRECTORY", install_.path().c_str(), 1);
    saved_cwd_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(saved_cwd_);
    unsetenv("BN_USER_DIRECTORY");
    unsetenv("BN_INSTALL_DIRECTORY");
  }

  std::vector<zbtest::LogRecord> warnings() const {
    std::vector<zbtest::LogRecord> out;
    for (const auto& r : listener_.records())
      if (r.logger == "zuvo-binaryninja") out.push_back(r);
    return out;
  }
  static std::string header() { return "Could not find " + kLib + " in the following locations:\n"; }

  zbtest::TempDir user_, install_, scratch_;
  zbtest::RecordingListener listener_;
  fs::path saved_cwd_;
};

TEST_F(FindTypelib, DirectlyUnderTheUserDirectory) {
  zbtest::write_file(user_ / kLib, "lib");
  zbtest::write_file(install_ / kLib, "other");
  EXPECT_EQ(find_typelib(kLib), (user_ / kLib).string());
  EXPECT_TRUE(warnings().empty());
}

TEST_F(FindTypelib, CandidatesInOrder) {
  // Each step removes the winning candidate so the next one wins.
  const fs::path candidates[] = {user_ / kLib, user_ / "typelib" / kLib, install_ / kLib,
                                 install_ / "typelib" / kLib};
  for (const fs::path& c : candidates) zbtest::write_file(c, "lib");
  for (const fs::path& c : candidates) {
    EXPECT_EQ(find_typelib(kLib), c.string());
    fs::remove(c);
  }
  EXPECT_EQ(find_typelib(kLib), std::nullopt);
}

TEST_F(FindTypelib, OnlyTheInstallTypelibFolderHasIt) {
  zbtest::write_file(install_ / "typelib" / kLib, "lib");
  EXPECT_EQ(find_typelib(kLib), (install_ / "typelib" / kLib).string());
  EXPECT_TRUE(warnings().empty());
}

TEST_F(FindTypelib, DirectoryWithTheLibrarysNameCountsAsFound) {
  fs::create_directories(user_ / "typelib" / kLib);
  EXPECT_EQ(find_typelib(kLib), (user_ / "typelib" / kLib).string());
}

TEST_F(FindTypelib, MissingUserDirectoryContributesNothing) {
  setenv("BN_USER_DIRECTORY", (user_ / "absent").c_str(), 1);
  EXPECT_EQ(find_typelib(kLib), std::nullopt);
  auto w = warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].level, WarningLog);
  EXPECT_EQ(w[0].text, header() + (install_ / kLib).string() + "\n-" + (install_ / "typelib" / kLib).string() + "\n");
}

TEST_F(FindTypelib, AllFourTriedLocationsAreListed) {
  EXPECT_EQ(find_typelib(kLib), std::nullopt);
  auto w = warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].text, header() + (user_ / kLib).string() + "\n-" + (user_ / "typelib" / kLib).string() + "\n-" +
                           (install_ / kLib).string() + "\n-" + (install_ / "typelib" / kLib).string() + "\n");
}

TEST_F(FindTypelib, NeitherBaseExists) {
  // A base that is a file, and an empty user directory (no variable and no home).
  zbtest::write_file(scratch_ / "a-file", "x");
  setenv("BN_INSTALL_DIRECTORY", (scratch_ / "a-file").c_str(), 1);
  unsetenv("BN_USER_DIRECTORY");
  std::optional<std::string> home;
  if (const char* h = std::getenv("HOME")) home = h;
  unsetenv("HOME");
  EXPECT_EQ(find_typelib(kLib), std::nullopt);
  if (home) setenv("HOME", home->c_str(), 1);
  auto w = warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].text, header() + "\n");
}

TEST_F(FindTypelib, RelativeBaseGivesAnAbsolutePathButListsRelativeLocations) {
  fs::current_path(scratch_.path());
  fs::create_directories("rel");
  setenv("BN_USER_DIRECTORY", "rel", 1);
  setenv("BN_INSTALL_DIRECTORY", (scratch_ / "missing").c_str(), 1);
  EXPECT_EQ(find_typelib(kLib), std::nullopt);
  auto w = warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].text, header() + "rel/" + kLib + "\n-rel/typelib/" + kLib + "\n");

  zbtest::write_file(scratch_ / "rel" / kLib, "lib");
  std::optional<std::string> found = find_typelib(kLib);
  ASSERT_TRUE(found);
  EXPECT_TRUE(fs::path(*found).is_absolute());
  EXPECT_TRUE(fs::equivalent(*found, scratch_ / "rel" / kLib));
}

// A location that cannot be examined counts as missing; the lookup goes on to the next one.
TEST_F(FindTypelib, UnsearchableDirectoryCountsAsMissing) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  zbtest::write_file(user_ / kLib, "lib");
  zbtest::write_file(install_ / kLib, "lib");
  fs::permissions(user_.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  std::optional<std::string> found = find_typelib(kLib);
  fs::permissions(user_.path(), fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(found, (install_ / kLib).string());
}

// A name too long for the file system makes testing a candidate fail with an error other than
// "missing" (this works whatever the user's privileges).
TEST_F(FindTypelib, FileSystemErrorCountsAsMissing) {
  const std::string too_long = std::string(300, 'n') + ".bntl";
  EXPECT_EQ(find_typelib(too_long), std::nullopt);
  auto w = warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].level, WarningLog);
  EXPECT_NE(w[0].text.find("\n-" + (install_ / "typelib" / too_long).string() + "\n"), std::string::npos);
}

TEST_F(FindTypelib, EachCallLooksAgain) {
  EXPECT_EQ(find_typelib(kLib), std::nullopt);
  zbtest::write_file(install_ / kLib, "lib");
  EXPECT_EQ(find_typelib(kLib), (install_ / kLib).string());
  EXPECT_EQ(warnings().size(), 1u);
}

}  // namespace
