// The command's conversation with the user, through a recording interaction handler: the save
// dialog it asks, the box it shows, and nothing at all when the dialog is cancelled.
#include <gtest/gtest.h>

#include "dwarf_plugin/commands.hpp"
#include "export_harness.h"

namespace {

using namespace BinaryNinja;
namespace fs = std::filesystem;

struct Box {
  std::string title, text;
  BNMessageBoxButtonSet buttons;
  BNMessageBoxIcon icon;
};

struct Dialog {
  std::string prompt, ext, default_name;
};

class RecordingHandler : public InteractionHandler {
public:
  explicit RecordingHandler(std::optional<std::string> answer) : answer_(std::move(answer)) {
    RegisterInteractionHandler(this);
  }
  ~RecordingHandler() override { RegisterInteractionHandler(nullptr); }

  std::optional<std::string> GetSaveFileNameInput(const std::string& prompt, const std::string& ext,
                                                  const std::string& default_name) override {
    dialogs.push_back({prompt, ext, default_name});
    return answer_;
  }
  BNMessageBoxButtonResult ShowMessageBox(const std::string& title, const std::string& text,
                                          BNMessageBoxButtonSet buttons, BNMessageBoxIcon icon) override {
    boxes.push_back({title, text, buttons, icon});
    return OKButton;
  }

  std::vector<Dialog> dialogs;
  std::vector<Box> boxes;

private:
  std::optional<std::string> answer_;
};

TEST(ExportCommand, AsksForAPathAndShowsOneInformationBox) {
  test_views::OpenView view = dwptest::raw_x86_64_view(0x10);
  zbtest::TempDir dir;
  const fs::path path = dir / "chosen.dwarf";
  RecordingHandler handler(path.string());
  dwarf_plugin::commands::dwarf_export(view.get());

  ASSERT_EQ(handler.dialogs.size(), 1u);
  EXPECT_EQ(handler.dialogs[0].prompt, "Save Location");
  EXPECT_EQ(handler.dialogs[0].ext, "");
  EXPECT_EQ(handler.dialogs[0].default_name, "");
  ASSERT_EQ(handler.boxes.size(), 1u);
  EXPECT_EQ(handler.boxes[0].title, "Info");
  EXPECT_EQ(handler.boxes[0].text, "DWARF saved here: " + path.string());
  EXPECT_EQ(handler.boxes[0].buttons, OKButtonSet);
  EXPECT_EQ(handler.boxes[0].icon, InformationIcon);
  EXPECT_TRUE(fs::exists(path));
}

TEST(ExportCommand, CancellingWritesNothingShowsNothingAndLogsNothing) {
  test_views::OpenView view = dwptest::raw_x86_64_view(0x10);
  zbtest::TempDir dir;
  zbtest::RecordingListener listener;
  {
    RecordingHandler handler(std::nullopt);
    dwarf_plugin::commands::dwarf_export(view.get());
    EXPECT_EQ(handler.dialogs.size(), 1u);
    EXPECT_TRUE(handler.boxes.empty());
  }
  for (const auto& record : listener.records()) EXPECT_NE(record.logger, "zuvo-dwarf-plugin") << record.text;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ExportCommand, AFailedWriteShowsNoBox) {
  test_views::OpenView view = dwptest::raw_x86_64_view(0x10);
  zbtest::TempDir dir;
  RecordingHandler handler((dir / "absent" / "out.dwarf").string());
  dwarf_plugin::commands::dwarf_export(view.get());
  EXPECT_TRUE(handler.boxes.empty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
