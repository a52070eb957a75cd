// Plug-in commands through the API library and the core: listing, validity, running, failures.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace BinaryNinja;
using zbtest::RecordingListener;

namespace {

// A raw view over `bytes`; its file is closed when the test view goes.
class TestView {
public:
  explicit TestView(const std::string& bytes)
      : file_(new FileMetadata()),
        view_(new BinaryView(BNCreateRawViewFromData(file_->GetObject(), bytes.data(), bytes.size()))) {}
  ~TestView() { file_->Close(); }
  operator BinaryView*() const { return view_.GetPtr(); }

private:
  Ref<FileMetadata> file_;
  Ref<BinaryView> view_;
};

std::vector<std::string> names(const std::vector<PluginCommand>& commands) {
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back(c.GetName());
  return out;
}

// Commands capture locals of the tests: every test starts and ends with an empty command table.
class PluginCommands : public testing::Test {
protected:
  void SetUp() override { BNShutdown(); }
  void TearDown() override { BNShutdown(); }
};

TEST_F(PluginCommands, RegisterListValidateAndRun) {
  std::vector<uint64_t> seen;
  PluginCommand::Register("Menu\\Every", "Accepts every view", [&](BinaryView* v) { seen.push_back(v->GetLength()); });
  PluginCommand::Register(
      "Menu\\Big", "Only views over four bytes", [&](BinaryView* v) { seen.push_back(1000 + v->GetLength()); },
      [](BinaryView* v) { return v->GetLength() > 4; });

  auto all = PluginCommand::GetList();
  ASSERT_EQ(names(all), (std::vector<std::string>{"Menu\\Every", "Menu\\Big"}));
  EXPECT_EQ(all[0].GetDescription(), "Accepts every view");
  EXPECT_EQ(all[1].GetDescription(), "Only views over four bytes");

  TestView small("abc");
  TestView big("0123456789");
  EXPECT_EQ(names(PluginCommand::GetValidList(small)), (std::vector<std::string>{"Menu\\Every"}));
  EXPECT_EQ(names(PluginCommand::GetValidList(big)), (std::vector<std::string>{"Menu\\Every", "Menu\\Big"}));

  EXPECT_EQ(ExecutePluginCommand(small, "Menu\\Every"), PluginCommandSucceeded);
  EXPECT_EQ(ExecutePluginCommand(small, "Menu\\Big"), PluginCommandNotValid);
  EXPECT_EQ(ExecutePluginCommand(big, "Menu\\Big"), PluginCommandSucceeded);
  EXPECT_TRUE(all[0].Execute(big));
  EXPECT_FALSE(all[1].Execute(small));
  EXPECT_EQ(seen, (std::vector<uint64_t>{3, 1010, 10}));
}

TEST_F(PluginCommands, ThrowingActionIsLoggedAndReportedAsFailure) {
  RecordingListener listener;
  bool after = false;
  PluginCommand::Register("Throws\\Runtime", "", [](BinaryView*) { throw std::runtime_error("broken 100% {}"); });
  PluginCommand::Register("Throws\\Other", "", [](BinaryView*) { throw 42; });
  PluginCommand::Register("After", "", [&](BinaryView*) { after = true; });
  TestView view("x");

  EXPECT_EQ(ExecutePluginCommand(view, "Throws\\Runtime"), PluginCommandFailed);
  EXPECT_EQ(ExecutePluginCommand(view, "Throws\\Other"), PluginCommandFailed);
  auto runtime = listener.containing("broken 100% {}");
  ASSERT_EQ(runtime.size(), 1u);
  EXPECT_EQ(runtime[0].level, ErrorLog);
  EXPECT_NE(runtime[0].text.find("Throws\\Runtime"), std::string::npos);
  auto other = listener.containing("Throws\\Other");
  ASSERT_FALSE(other.empty());
  for (const auto& r : other) EXPECT_EQ(r.level, ErrorLog);

  // The host carries on.
  EXPECT_EQ(ExecutePluginCommand(view, "After"), PluginCommandSucceeded);
  EXPECT_TRUE(after);
}

// A command registered straight through the C interface whose callback throws is stopped by the
// core itself.
TEST_F(PluginCommands, CoreCatchesWhatACallbackThrows) {
  RecordingListener listener;
  BNRegisterPluginCommand(
      "Raw\\Throw", "", [](void*, BNBinaryView*) -> bool { throw std::logic_error("raw callback threw"); }, nullptr,
      nullptr);
  EXPECT_EQ(BNExecutePluginCommand(nullptr, "Raw\\Throw"), PluginCommandFailed);
  EXPECT_EQ(listener.containing("raw callback threw").size(), 1u);
}

TEST_F(PluginCommands, UnknownCommandAndBadRegistrations) {
  RecordingListener listener;
  EXPECT_EQ(BNExecutePluginCommand(nullptr, "Nothing\\Here"), PluginCommandNotFound);
  EXPECT_EQ(BNExecutePluginCommand(nullptr, nullptr), PluginCommandNotFound);
  EXPECT_EQ(listener.containing("Nothing\\Here").size(), 1u);
  BNRegisterPluginCommand(nullptr, "no name", [](void*, BNBinaryView*) { return true; }, nullptr, nullptr);
  BNRegisterPluginCommand("No action", "", nullptr, nullptr, nullptr);
  EXPECT_TRUE(PluginCommand::GetList().empty());
}

TEST_F(PluginCommands, SameNameRunsTheFirstAndShutdownDropsAll) {
  std::string ran;
  PluginCommand::Register("Twice", "first", [&](BinaryView*) { ran += "first"; });
  PluginCommand::Register("Twice", "second", [&](BinaryView*) { ran += "second"; });
  EXPECT_EQ(PluginCommand::GetList().size(), 2u);
  EXPECT_EQ(ExecutePluginCommand(nullptr, "Twice"), PluginCommandSucceeded);
  EXPECT_EQ(ran, "first");
  BNShutdown();
  EXPECT_TRUE(PluginCommand::GetList().empty());
  EXPECT_EQ(ExecutePluginCommand(nullptr, "Twice"), PluginCommandNotFound);
}

}  // namespace
