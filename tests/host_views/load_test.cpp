#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "log_capture.h"
#include "temp_files.h"
#include "view_fixture.h"

using namespace BinaryNinja;

namespace {

std::vector<uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Load, PlainDataOpensAsRawViewNamedAfterThePath) {
  test_views::TempDir dir;
  const std::string path = dir.write("notes.txt", text_bytes("just some text, no executable"));
  auto view = test_views::load(path);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetTypeName(), "Raw");
  EXPECT_EQ(view->GetFile()->GetFilename(), path);
  EXPECT_EQ(view->GetFile()->GetOriginalFilename(), path);
  EXPECT_EQ(view->GetLength(), 29u);
  EXPECT_EQ(view->ReadBuffer(0, 4), text_bytes("just"));
  // The file holds the view it opened.
  Ref<BinaryView> held = view->GetFile()->GetViewOfType("");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->GetObject(), view->GetObject());
}

TEST(Load, MissingFileGivesNoViewAndSaysWhy) {
  test_views::TempDir dir;
  test_views::LogCapture log;
  EXPECT_FALSE(test_views::load(dir.path("absent.bin")));
  EXPECT_TRUE(log.contains("absent.bin", ErrorLog));
  EXPECT_FALSE(test_views::load(""));
}

TEST(Load, UnparsableOptionsAreReported) {
  test_views::TempDir dir;
  const std::string path = dir.write("data.bin", {1, 2, 3, 4});
  test_views::LogCapture log;
  EXPECT_FALSE(test_views::load(path, "{not json"));
  EXPECT_TRUE(log.contains("options", ErrorLog));
}

TEST(Load, TruncatedExecutableOpensAsRawWithAWarning) {
  test_views::TempDir dir;
  struct Case {
    const char* fixture;
    size_t keep;
  };
  // Each cut leaves the format's magic but not the tables the loader needs.
  const Case cases[] = {{"libsample-x86_64.so", 40}, {"sample-x86_64.dll", 0x90}, {"libsample-arm64.dylib", 40},
                        {"libsample-fat.dylib", 12}};
  for (const auto& c : cases) {
    auto bytes = test_views::read_bytes(zbtest::fixture_path("views", c.fixture));
    ASSERT_GT(bytes.size(), c.keep);
    bytes.resize(c.keep);
    const std::string path = dir.write(std::string("cut-") + c.fixture, bytes);
    test_views::LogCapture log;
    auto view = test_views::load(path);
    ASSERT_TRUE(view) << c.fixture;
    EXPECT_EQ(view->GetTypeName(), "Raw") << c.fixture;
    EXPECT_EQ(view->GetLength(), c.keep);
    EXPECT_TRUE(log.contains("opened as raw data", WarningLog)) << c.fixture;
  }
}

TEST(Load, DatabaseWithoutDatabaseSupportFailsWithAMessage) {
  test_views::TempDir dir;
  std::vector<uint8_t> bytes = text_bytes(std::string("SQLite format 3") + '\0');
  bytes.resize(4096, 0);
  const std::string path = dir.write("analysis.bndb", bytes);
  test_views::LogCapture log;
  auto view = test_views::load(path);
  if (view) GTEST_SKIP() << "this core opens databases; their own tests cover them";
  EXPECT_TRUE(log.contains("analysis.bndb", ErrorLog));
}

TEST(Load, UpdateAnalysisFlagDecidesWhetherFunctionsAreFound) {
  const std::string path = zbtest::fixture_path("views", "libsample-x86_64.so");
  {
    auto view = test_views::load(path, "{}", false);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->GetAnalysisFunctionList().empty());
  }
  auto view = test_views::load(path, "{}", true);
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->GetAnalysisFunctionList().empty());
  auto exports = view->GetSymbolsByRawName("add_numbers");
  ASSERT_EQ(exports.size(), 1u);
  EXPECT_TRUE(view->GetAnalysisFunction(view->GetDefaultPlatform(), exports[0]->GetAddress()));
}

TEST(Load, OptionsMustBeAJsonObject) {
  test_views::TempDir dir;
  const std::string path = dir.write("data.bin", {1, 2, 3, 4});
  struct Case {
    const char* options;
    bool loads;
  };
  const Case cases[] = {
      {"{}", true},
      {"", true},
      {"  ", true},
      {R"({"loader.arch": "x86_64", "analysis.mode": "full"})", true},
      {"{", false},
      {"not json", false},
      {"[]", false},
      {"42", false},
      {R"({"a": })", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bool(test_views::load(path, c.options)), c.loads) << c.options;
  // The C entry point takes a null options text as no options.
  BNBinaryView* v = BNLoadFilename(path.c_str(), false, nullptr, nullptr, nullptr);
  ASSERT_NE(v, nullptr);
  BNFileMetadata* f = BNGetFileForView(v);
  BNCloseFile(f);
  BNFreeFileMetadata(f);
  BNFreeBinaryView(v);
}

TEST(Load, ProgressCanCancel) {
  test_views::TempDir dir;
  const std::string path = dir.write("data.bin", {1, 2, 3, 4});
  size_t calls = 0;
  Ref<BinaryView> cancelled = Load(path, false, "{}", [&](size_t, size_t) {
    ++calls;
    return false;
  });
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(calls, 1u);

  calls = 0;
  test_views::OpenView done(Load(path, false, "{}", [&](size_t, size_t) {
    ++calls;
    return true;
  }));
  EXPECT_TRUE(done);
  EXPECT_GE(calls, 2u);
}

TEST(Load, ThrowingProgressCallbackCancelsInsteadOfUnwindingThroughTheCore) {
  test_views::TempDir dir;
  const std::string path = dir.write("data.bin", {1, 2, 3, 4});
  Ref<BinaryView> view = Load(path, false, "{}", [](size_t, size_t) -> bool { throw std::runtime_error("boom"); });
  EXPECT_FALSE(view);
}

}  // namespace
